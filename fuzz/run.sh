#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on its committed corpus.
#   fuzz/run.sh [--prebuilt] TARGET SECONDS [extra libFuzzer flags]
# TARGET is one of the directories in fuzz/corpus/. The target is built
# first unless --prebuilt says the fuzz build is already up to date (as
# fuzz/smoke.sh has made it). New inputs go to build/fuzz/work/TARGET (the
# committed corpus is only read); findings are saved in
# build/fuzz/findings/TARGET/ and make the script exit nonzero.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=1
if [ "${1:-}" = --prebuilt ]; then
  build=0
  shift
fi
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh [--prebuilt] TARGET SECONDS [libFuzzer flags]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

if [ "$build" -eq 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)" --target "${target}_fuzzer" >/dev/null
fi

work=$root/build/fuzz/work/$target
findings=$root/build/fuzz/findings/$target
mkdir -p "$work" "$findings"
exec "$root/build/fuzz/fuzz/${target}_fuzzer" "$work" "$root/fuzz/corpus/$target" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -close_fd_mask=3 -artifact_prefix="$findings/" -print_final_stats=1 "$@"
