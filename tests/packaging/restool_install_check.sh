#!/bin/sh
# `cmake --install` of the build in $1 puts the three programs, their manual
# pages and restool's shell completions under a fresh prefix, and the
# installed restool runs; cmake/uninstall.cmake (`make uninstall`) then
# takes every one of those files away again and leaves any other file there.
set -eu
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
installed="bin/restool bin/unpackres bin/unarchive
share/man/man1/restool.1 share/man/man1/unpackres.1 share/man/man1/unarchive.1
share/bash-completion/completions/restool share/zsh/vendor-completions/_restool
share/fish/vendor_completions.d/restool.fish"
for file in $installed; do
  [ -f "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
"$prefix/bin/restool" --version
# bash finds the completion where bash-completion looks for it, by the
# command's name.
bash -c ". '$prefix/share/bash-completion/completions/restool' && complete -p restool" |
  grep -q '_restool restool$' || { echo "the installed completion does not complete restool"; exit 1; }

echo "not installed by us" >"$prefix/bin/other"
cmake -DBUILD_DIR="$build" -DPREFIX="$prefix" -P "$source_dir/cmake/uninstall.cmake" >/dev/null
left=$(cd "$prefix" && find . -type f | sort)
[ "$left" = "./bin/other" ] || { echo "after uninstall, left: $left"; exit 1; }
