#!/usr/bin/env bash
# The Makefile's job count and the quiet build of `make demo`, without
# building anything: `make -n` shows the -j each cmake call gets (from
# make's own -j N, MAKEFLAGS, JOBS=N, or one per processor), and the
# `programs` step run with a stand-in for cmake prints one line when the
# build works and the log's tail when it fails.
#   make_targets_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() { echo "FAILED: $*"; exit 1; }
# Run from make or not, the makes here start afresh.
unset MAKEFLAGS MFLAGS MAKELEVEL
jobs_of() {  # make arguments...; prints the -j of the build line
  env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS "$@" -n -C "$source_dir" --no-print-directory programs |
    grep -o 'cmake --build --preset default -j [0-9]*' | grep -o '[0-9]*$'
}
[[ $(jobs_of make -j3) == 3 ]] || fail "make -j3 builds with -j $(jobs_of make -j3)"
[[ $(jobs_of env MAKEFLAGS=-j5 make) == 5 ]] || fail "MAKEFLAGS=-j5 builds with -j $(jobs_of env MAKEFLAGS=-j5 make)"
[[ $(jobs_of make -j3 JOBS=2) == 2 ]] || fail "JOBS=2 does not win over -j3"
[[ $(jobs_of make) == "$(nproc)" ]] || fail "plain make builds with -j $(jobs_of make), not one per processor"
[[ $(jobs_of make -j) == "$(nproc)" ]] || fail "make -j (no limit) builds with -j $(jobs_of make -j)"

# The build's output goes to build/programs.log; a stand-in cmake that
# prints a line and succeeds or fails. The log is written in a copy of the
# Makefile's folder, so that the real build/ is not touched.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/Makefile" "$source_dir/CMakeLists.txt" "$work/"
mkdir -p "$work/scripts"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/ensure-packages.sh"
chmod +x "$work/scripts/ensure-packages.sh"
printf '#!/bin/sh\necho "compiler line $*"\n' >"$work/cmake-ok"
printf '#!/bin/sh\necho "compiler line $*"; echo "the error" >&2; exit 1\n' >"$work/cmake-fails"
chmod +x "$work/cmake-ok" "$work/cmake-fails"
out=$(make -s -C "$work" programs CMAKE="$work/cmake-ok" 2>&1) || fail "programs with a working build failed: $out"
[[ $out == "Building unpackres, unarchive and restool (log: build/programs.log) ..." ]] ||
  fail "a working build printed: $out"
grep -q 'compiler line --build --preset default' "$work/build/programs.log" || fail "the build's output is not in the log"
status=0
out=$(make -s -C "$work" programs CMAKE="$work/cmake-fails" 2>&1) || status=$?
[[ $status -ne 0 ]] || fail "a failing build succeeded"
[[ $out == *"the error"* && $out == *"The build failed; the whole log is build/programs.log."* ]] ||
  fail "a failing build printed: $out"
echo "make_targets_check: passed"
