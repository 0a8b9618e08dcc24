# Sourced by the benchmark scripts: the directory they work in.
#   use_work_dir PREFIX BUILD_DIR [WORK_DIR]
# Sets `work` to WORK_DIR (made when missing), or to a new directory
# BUILD_DIR/PREFIX.XXXXXX that is removed when the script ends; absolute
# either way.
use_work_dir() {
  local prefix=$1 build=$2
  if [ $# -ge 3 ]; then
    work=$3
    mkdir -p "$work"
  else
    work=$(mktemp -d "$build/$prefix.XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  work=$(cd "$work" && pwd)
}
