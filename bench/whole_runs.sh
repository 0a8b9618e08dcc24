#!/usr/bin/env bash
# Whole-process speed: each program against `cp` of the output it writes,
# and `restool test` on one thread against four.
#   bench/whole_runs.sh [BUILD_DIR [WORK_DIR]] (default: build/default, a temporary directory)
# Environment: RUNS (timed runs of each command, default 5), MIB (corpus
# size, default 128).
#
# From the corpus of bench/make_corpus.sh (text, exe, runs, random) it
# builds with `restool create`:
#   big.arc  an archive of 4 MiB entries: LZSS where that is smaller, so the
#            random data stays stored
#   big.res  a resource file of 4 MiB entries: packed where that is smaller
#   par.arc  an archive of 1 MiB entries (128 of them from 128 MiB)
# A WORK_DIR that already holds them is used as it is (delete it to rebuild);
# a temporary one is removed at the end. Every output is compared with the
# corpus once before the timed runs. Times are wall-clock medians, with the
# page cache warm for every command alike.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/default}" && pwd)
runs=${RUNS:-5}
mib=${MIB:-128}
restool=$build/restool/restool
unarchive=$build/unarchive/unarchive
unpackres=$build/unpackres/unpackres
for program in "$restool" "$unarchive" "$unpackres"; do
  [ -x "$program" ] || { echo "whole_runs.sh: $program not built" >&2; exit 1; }
done

if [ $# -ge 2 ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d "$build/whole_runs.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)

# The corpus split into entries of $1 bytes, named KIND00, KIND01, ..., in
# the directory `pieces $1` names. Each size is split once a run: its pieces
# are both what a container is made of and what its extraction must give.
pieces() { echo "$work/pieces.$1"; }
split_corpus() {
  local size=$1 into kind
  into=$(pieces "$size")
  rm -rf "$into"
  mkdir -p "$into"
  for kind in text exe runs random; do
    split -b "$size" -d -a 2 "$work/corpus/$kind" "$into/${kind^^}"
  done
}

# Containers made once; a half-made one is never taken for finished.
make_container() {
  local container=$1 size=$2
  [ -f "$work/$container" ] && return
  # The format follows the name: keep its ending.
  rm -f "$work/partial.$container"
  (cd "$(pieces "$size")" && "$restool" create "$work/partial.$container" *) >/dev/null
  mv "$work/partial.$container" "$work/$container"
}

if [ ! -f "$work/corpus/random" ]; then
  "$here/make_corpus.sh" "$work/corpus.new" "$mib" >/dev/null
  mv "$work/corpus.new" "$work/corpus"
fi
echo "building the containers in $work ..." >&2
split_corpus $((4 * 1048576))
split_corpus 1048576
make_container big.arc $((4 * 1048576))
make_container big.res $((4 * 1048576))
make_container par.arc 1048576
expected=$(pieces $((4 * 1048576)))

# Seconds (with nanoseconds) taken by the command line "$@", run in "$dir".
elapsed() {
  local start end
  start=$(date +%s%N)
  (cd "$dir" && "$@") >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# Median in microseconds of $runs runs; before each, `setup` (untimed).
median() {
  local times=() i
  for ((i = 0; i < runs; i++)); do
    setup
    times+=("$(elapsed "$@")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

out=$work/out
fresh_out() { rm -rf "$out"; mkdir -p "$out"; }

# Every program gives back the corpus once, before the timing: $1 the
# program, $2 the pieces it must have written.
check_output() {
  if ! diff -r "$2" "$out" >/dev/null; then
    echo "whole_runs.sh: $1 did not give back the corpus" >&2
    exit 1
  fi
}
fresh_out; dir=$out; (cd "$dir" && "$unarchive" "$work/big.arc") >/dev/null; check_output unarchive "$expected"
fresh_out; dir=$work; "$unpackres" "$work/big.res" "$out" >/dev/null; check_output unpackres "$expected"
fresh_out; dir=$work; "$restool" extract -q -d "$out" "$work/par.arc"
check_output "restool extract" "$(pieces 1048576)"

composition() {
  "$restool" list "$work/$1" | awk '($3 == "stored" || $3 == "packed" || $3 == "lzss") { n[$3]++ }
    END { s = ""; for (m in n) s = s (s == "" ? "" : ", ") n[m] " " m; print s }'
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '%-44s %10s %9s%s\n' "$1" "$(ms "$2")" "$3" "${4:+  $4}"; }

echo "medians of $runs runs; output $mib MiB; $(nproc) cores"
echo "big.arc: $(composition big.arc); big.res: $(composition big.res); par.arc: $(composition par.arc)"
echo
printf '%-44s %10s %9s  %s\n' "command" "ms" "ratio" "target"

setup() { fresh_out; }
dir=$work
cp_time=$(median cp -r "$expected/." "$out")
row "cp -r of the output" "$cp_time" "1.00" ""

dir=$out
t=$(median "$unarchive" "$work/big.arc")
row "unarchive big.arc" "$t" "$(ratio "$t" "$cp_time")" "<= 3 x cp"

dir=$work
t=$(median "$unpackres" "$work/big.res" "$out")
row "unpackres big.res" "$t" "$(ratio "$t" "$cp_time")" "<= 3 x cp"

for jobs in 1 4; do
  t=$(median "$restool" extract -q -j "$jobs" -d "$out" "$work/big.arc")
  row "restool extract -j $jobs big.arc" "$t" "$(ratio "$t" "$cp_time")" "(x cp)"
done
for jobs in 1 4; do
  t=$(median "$restool" extract -q -j "$jobs" -d "$out" "$work/big.res")
  row "restool extract -j $jobs big.res" "$t" "$(ratio "$t" "$cp_time")" "(x cp)"
done

setup() { :; }
echo
serial=$(median "$restool" test -q -j 1 "$work/par.arc")
row "restool test -j 1 par.arc" "$serial" "1.00" ""
parallel=$(median "$restool" test -q -j 4 "$work/par.arc")
row "restool test -j 4 par.arc" "$parallel" "$(ratio "$serial" "$parallel")" ">= 3 x faster than -j 1"
rm -rf "$out"
