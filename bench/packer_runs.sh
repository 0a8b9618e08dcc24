#!/usr/bin/env bash
# The packers inside `restool create`, whole runs: peak memory for one
# large entry, and speed on the mixed corpus on one thread and on four.
#   bench/packer_runs.sh [BUILD_DIR [WORK_DIR]] (default: build/default, a temporary directory)
# Environment: CORES (the cores every run is pinned to with taskset,
# default 0-3; four are needed for -j 4), MIB (corpus size, default 128),
# ENTRY_MIB (the large entry, default 64).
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

if [ $# -ge 2 ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d "$build/packer_runs.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)
pinned() { taskset -c "$cores" "$@"; }

if [ ! -f "$work/corpus/random" ]; then
  "$here/make_corpus.sh" "$work/corpus.new" "$mib" >/dev/null
  mv "$work/corpus.new" "$work/corpus"
fi
entries=$work/entries.4m
if [ ! -d "$entries" ]; then
  mkdir -p "$entries.new"
  for kind in text exe runs random; do split -b $((4 * 1048576)) -d -a 2 "$work/corpus/$kind" "$entries.new/${kind^^}"; done
  mv "$entries.new" "$entries"
fi
large=$work/large/MIXED.BIN
quarter=$((entry_mib * 1048576 / 4))
if [ ! -f "$large" ] || [ "$(stat -c %s "$large")" -ne $((4 * quarter)) ]; then
  mkdir -p "$work/large"
  for kind in text exe runs random; do head -c "$quarter" "$work/corpus/$kind"; done >"$large"
fi
input_bytes=$(cat "$entries"/* | wc -c)

# The container $1 holds exactly the files of directory $2.
check_container() {
  rm -rf "$work/check"
  "$restool" extract -q -d "$work/check" "$1"
  diff -r "$2" "$work/check" >/dev/null || { echo "packer_runs.sh: $1 does not give back $2" >&2; exit 1; }
  rm -rf "$work/check"
}

echo "restool create, pinned to cores $cores (taskset); $(nproc) cores on the machine"
echo
printf '%-44s %12s  %s\n' "peak RSS, one $entry_mib MiB entry" "bytes/byte" "goal"
for ending in arc res; do
  rm -f "$work/large.$ending"
  kib=$( { pinned /usr/bin/time -f '%M' "$restool" create --no-progress "$work/large.$ending" "$large" >/dev/null; } 2>&1 | tail -n 1)
  check_container "$work/large.$ending" "$work/large"
  name=$([ "$ending" = arc ] && echo archive || echo "resource file")
  printf '%-44s %12s  %s\n' "$name ($((kib / 1024)) MiB)" "$(awk -v k="$kib" -v b="$((4 * quarter))" 'BEGIN { printf "%.2f", k * 1024 / b }')" "<= 8"
  rm -f "$work/large.$ending"
done

echo
printf '%-44s %12s  %s\n' "mixed corpus, $mib MiB in 4 MiB entries" "MB/s" "goal"
for ending in arc res; do
  name=$([ "$ending" = arc ] && echo archive || echo "resource file")
  goal=$([ "$ending" = arc ] && echo 20 || echo 12)
  for jobs in 1 4; do
    rm -f "$work/mixed.j$jobs.$ending"
    start=$(date +%s%N)
    (cd "$entries" && pinned "$restool" create --no-progress -j "$jobs" "$work/mixed.j$jobs.$ending" *) >/dev/null
    end=$(date +%s%N)
    printf '%-44s %12s  %s\n' "$name -j $jobs" \
      "$(awk -v b="$input_bytes" -v ns="$((end - start))" 'BEGIN { printf "%.1f", b / (ns / 1e3) }')" \
      "$([ "$jobs" = 4 ] && echo ">= $goal" || echo "")"
  done
  cmp -s "$work/mixed.j1.$ending" "$work/mixed.j4.$ending" ||
    { echo "packer_runs.sh: -j 1 and -j 4 made different ${name}s" >&2; exit 1; }
  check_container "$work/mixed.j1.$ending" "$entries"
  rm -f "$work/mixed.j1.$ending" "$work/mixed.j4.$ending"
done
