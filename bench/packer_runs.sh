#!/usr/bin/env bash
# The packers inside `restool create`, whole runs: peak memory for one
# large entry, and speed on the mixed corpus on one thread and on four.
#   bench/packer_runs.sh [BUILD_DIR [WORK_DIR]] (default: build/default, a temporary directory)
# Environment: CORES (the cores every run is pinned to with taskset,
# default 0-3; four are needed for -j 4), MIB (corpus size, default 128),
# ENTRY_MIB (the large entry, default 64; at most MIB).
#
# Prints, next to each goal:
# - peak RSS of `restool create` (GNU time's maximum resident set) over the
#   bytes of one entry of ENTRY_MIB MiB: the first quarter of it from each
#   kind of the corpus of bench/make_corpus.sh (text, exe, runs, random);
#   an archive and a resource file;
# - MB/s (10^6 bytes of input a second, wall clock) of `restool create` of
#   the whole corpus cut into 4 MiB entries, with -j 1 and -j 4; an archive
#   and a resource file. A run is all of create: reading the files, packing,
#   reading the container back and writing it safely to disk.
# Every container made is unpacked once and compared with its input; the
# -j 1 and -j 4 containers must be byte for byte the same.
#
# bench/whole_runs.sh calls it with its own BUILD_DIR and WORK_DIR (the
# corpus is then shared) and ROW_FORMAT, the printf format of its table's
# rows (what, figure, goal, yardstick); alone, it prints a table of its own.
# What it makes in WORK_DIR is named packer_*.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/default}" && pwd)
cores=${CORES:-0-3}
mib=${MIB:-128}
entry_mib=${ENTRY_MIB:-64}
restool=$build/restool/restool
[ -x "$restool" ] || { echo "packer_runs.sh: $restool not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "packer_runs.sh: needs GNU time in /usr/bin/time" >&2; exit 1; }

. "$here/work_dir.sh"
use_work_dir packer_runs "$build" "${@:2}"
pinned() { taskset -c "$cores" "$@"; }

if [ ! -f "$work/corpus/random" ]; then
  "$here/make_corpus.sh" "$work/corpus.new" "$mib" >/dev/null
  mv "$work/corpus.new" "$work/corpus"
fi
entries=$work/packer_entries.$mib
if [ ! -d "$entries" ]; then
  mkdir -p "$entries.new"
  for kind in text exe runs random; do split -b $((4 * 1048576)) -d -a 2 "$work/corpus/$kind" "$entries.new/${kind^^}"; done
  mv "$entries.new" "$entries"
fi
large=$work/packer_large/MIXED.BIN
quarter=$((entry_mib * 1048576 / 4))
if [ ! -f "$large" ] || [ "$(stat -c %s "$large")" -ne $((4 * quarter)) ]; then
  mkdir -p "$work/packer_large"
  for kind in text exe runs random; do head -c "$quarter" "$work/corpus/$kind"; done >"$large"
fi
input_bytes=$(cat "$entries"/* | wc -c)
large_bytes=$(stat -c %s "$large")

# The container $1 holds exactly the files of directory $2.
check_container() {
  rm -rf "$work/packer_check"
  "$restool" extract -q -d "$work/packer_check" "$1"
  diff -r "$2" "$work/packer_check" >/dev/null || { echo "packer_runs.sh: $1 does not give back $2" >&2; exit 1; }
  rm -rf "$work/packer_check"
}

row_format=${ROW_FORMAT:-'%-40s %12s  %-14s %s\n'}
row() { printf "$row_format" "$@"; }

if [ -z "${ROW_FORMAT:-}" ]; then
  echo "restool create, pinned to cores $cores (taskset); $(nproc) cores on the machine"
  echo
  row "" "figure" "goal" "yardstick"
fi
for ending in arc res; do
  rm -f "$work/packer_large.$ending"
  kib=$( { pinned /usr/bin/time -f '%M' "$restool" create -q --no-progress "$work/packer_large.$ending" "$large" >/dev/null; } 2>&1 | tail -n 1)
  check_container "$work/packer_large.$ending" "$work/packer_large"
  rm -f "$work/packer_large.$ending"
  row "create $entry_mib MiB entry ($ending): peak RSS" \
    "$(awk -v k="$kib" -v b="$large_bytes" 'BEGIN { printf "%.2f B/B", k * 1024 / b }')" "<= 8 B/B" \
    "$((kib / 1024)) MiB"
done

for ending in arc res; do
  name=$([ "$ending" = arc ] && echo archive || echo "resource file")
  goal=$([ "$ending" = arc ] && echo 20 || echo 12)
  declare -A speed=()
  for jobs in 1 4; do
    rm -f "$work/packer_mixed.j$jobs.$ending"
    start=$(date +%s%N)
    (cd "$entries" && pinned "$restool" create -q --no-progress -j "$jobs" "$work/packer_mixed.j$jobs.$ending" *) >/dev/null
    end=$(date +%s%N)
    speed[$jobs]=$(awk -v b="$input_bytes" -v ns="$((end - start))" 'BEGIN { printf "%.1f", b / (ns / 1e3) }')
  done
  cmp -s "$work/packer_mixed.j1.$ending" "$work/packer_mixed.j4.$ending" ||
    { echo "packer_runs.sh: -j 1 and -j 4 made different ${name}s" >&2; exit 1; }
  check_container "$work/packer_mixed.j1.$ending" "$entries"
  rm -f "$work/packer_mixed.j1.$ending" "$work/packer_mixed.j4.$ending"
  row "create -j 1, $mib MiB mixed ($ending)" "${speed[1]} MB/s" "" ""
  row "create -j 4, $mib MiB mixed ($ending)" "${speed[4]} MB/s" ">= $goal MB/s" \
    "$(awk -v a="${speed[4]}" -v b="${speed[1]}" 'BEGIN { printf "%.2fx -j 1", a / b }')"
done
