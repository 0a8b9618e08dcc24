#!/usr/bin/env bash
# Whole-process speed and memory, in one table: each figure beside its goal
# and its yardstick, measured in one run on a fixed set of cores.
#   bench/whole_runs.sh [BUILD_DIR [WORK_DIR]] (default: build/default, a temporary directory)
# Environment:
#   RUNS      timed runs of each command, default 5 (the median is shown)
#   MIB       corpus size, default 128 (at least 64: every part of a split
#             container needs one 4 MiB piece of each kind)
#   CORES     the cores every command runs on (taskset -c), default 0-3;
#             the separate-process yardsticks need four of them
#   OUT_DIR   where the outputs are written (default WORK_DIR/out): the
#             same place for every command and for cp; emptied, and removed
#             at the end
#   BASELINE  another restool (say, one built from an earlier commit) whose
#             extract -j 1 runs beside this one's, for "no slower than before"
#
# From the corpus of bench/make_corpus.sh (text, exe, runs, random) it
# builds with `restool create`:
#   big.arc   an archive of 4 MiB entries: LZSS where that is smaller, so the
#             random data stays stored
#   big.res   a resource file of 4 MiB entries: packed where that is smaller
#   par.arc   an archive of 1 MiB entries (128 of them from 128 MiB)
# and huge.arc, par.arc's entries repeated 17 times (1.1 GB, 2176 entries),
# for `list`, and many.arc, 65535 entries of a byte. A WORK_DIR that
# already holds them is used as it is (delete it to rebuild); a temporary
# one is removed at the end. Every output is
# compared with the corpus once before the timed runs. Times are wall-clock
# medians with the page cache warm (each container read once by restool
# from the disk: see below), except `list`, which runs with
# huge.arc dropped from the page cache (so WORK_DIR must be on a disk, not
# tmpfs): its bytes read are what the kernel counts the process reading from
# the disk (rusage's block inputs, as /usr/bin/time -v shows them).
#
# The packers' figures come from bench/packer_runs.sh when it exists: it is
# called as `packer_runs.sh BUILD_DIR WORK_DIR` with the same environment
# (and ROW_FORMAT, the printf format of a row: what, figure, goal,
# yardstick), already on the cores, and prints its rows of the table.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
cores=${CORES:-0-3}
# Everything, the containers' making included, on the same cores.
if [ "${WHOLE_RUNS_PINNED:-}" != "$cores" ]; then
  WHOLE_RUNS_PINNED=$cores exec taskset -c "$cores" "$0" "$@"
fi
build=$(cd "${1:-build/default}" && pwd)
runs=${RUNS:-5}
mib=${MIB:-128}
restool=$build/restool/restool
unarchive=$build/unarchive/unarchive
unpackres=$build/unpackres/unpackres
baseline=${BASELINE:-}
for program in "$restool" "$unarchive" "$unpackres" $baseline; do
  [ -x "$program" ] || { echo "whole_runs.sh: $program not built" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "whole_runs.sh: /usr/bin/time is needed (Debian's time)" >&2; exit 1; }

. "$here/work_dir.sh"
use_work_dir whole_runs "$build" "${@:2}"
out=${OUT_DIR:-$work/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)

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

# Container $1 made once of pieces of $2 bytes: the files named after that,
# or all of them; a half-made one is never taken for finished.
make_container() {
  local container=$1 size=$2
  shift 2
  [ -f "$work/$container" ] && return
  # The format follows the name: keep its ending.
  rm -f "$work/partial.$container"
  (cd "$(pieces "$size")" && { [ $# -gt 0 ] || set -- *; } && "$restool" create -q "$work/partial.$container" "$@") >/dev/null
  mv "$work/partial.$container" "$work/$container"
}

# Container $1 (made of the pieces of $2 bytes) cut N = $3 ways: split$3.$4.$1
# holds the entries whose number is $4 modulo N, each kind's in turn, so
# that every part holds about 1/N of each kind's work.
make_split() {
  local container=$1 size=$2 n=$3 k=$4 piece number files=()
  for piece in "$(pieces "$size")"/*; do
    number=$((10#${piece: -2}))
    [ $((number % n)) -eq "$k" ] && files+=("${piece##*/}")
  done
  make_container "split$n.$k.$container" "$size" "${files[@]}"
}

# An archive of the entries of archive $1 repeated $2 times, each copy's
# stored blocks after the last one's: the same data in a larger file.
repeat_archive() {
  [ -f "$work/$3" ] && return
  perl -e '
    use strict; use warnings;
    my ($in, $times, $out) = @ARGV;
    open(my $f, "<:raw", $in) or die "$in: $!"; local $/; my $bytes = <$f>; close $f;
    my $count = unpack("v", $bytes);
    die "too many entries\n" if $count * $times > 65535;
    my @records = map { [unpack("a13 V V C", substr($bytes, 2 + 22 * $_, 22))] } 0 .. $count - 1;
    my $at = 2 + 22 * $count * $times;
    my (@table, @blocks);
    for my $copy (0 .. $times - 1) {
      for my $i (0 .. $count - 1) {
        my ($name, $size, $offset, $compressed) = @{$records[$i]};
        push @table, pack("a13 V V C", sprintf("R%02d%05d.DAT", $copy, $i), $size, $at, $compressed);
        push @blocks, [$offset, $size];
        $at += $size;
      }
    }
    open(my $o, ">:raw", $out) or die "$out: $!";
    print $o pack("v", $count * $times), @table;
    print $o substr($bytes, $_->[0], $_->[1]) for @blocks;
    close $o or die "$out: $!";' "$work/$1" "$2" "$work/partial.$3"
  mv "$work/partial.$3" "$work/$3"
}

# An archive of 65535 stored entries of one byte: the most an archive can
# hold, where handing entries over costs more than decoding them.
many_entries() {
  [ -f "$work/$1" ] && return
  perl -e '
    my ($out) = @ARGV; my $n = 65535; my $at = 2 + 22 * $n; my $table = pack("v", $n); my $data = "";
    for my $i (0 .. $n - 1) { $table .= pack("a13 V V C", "E$i.DAT", 1, $at + $i, 0); $data .= chr($i & 255); }
    open(my $o, ">:raw", $out) or die "$out: $!"; print $o $table, $data; close $o or die "$out: $!";' \
    "$work/partial.$1"
  mv "$work/partial.$1" "$work/$1"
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
repeat_archive par.arc 17 huge.arc
many_entries many.arc
for n in 2 4; do
  for ((k = 0; k < n; k++)); do
    make_split par.arc 1048576 "$n" "$k"
    make_split big.res $((4 * 1048576)) "$n" "$k"
  done
done
big=$(pieces $((4 * 1048576)))
small=$(pieces 1048576)

# Microseconds taken by the command line "$@", run in $dir, less what
# starting and timing a program costs this shell (launch_us: /bin/true).
launch_us=0
elapsed() {
  local start end
  start=$(date +%s%N)
  (cd "$dir" && "$@") >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000 - launch_us))
}

# Microseconds until $1 copies of the command line "${@:2}" started at once
# have all ended, less what that costs for /bin/true (launch_together_us[N]);
# in copy k, @OUT@ stands for "$out/k" and @K@ for k.
launch_together_us=(0 0 0 0 0)
elapsed_together() {
  local copies=$1 start end k pids=() line
  shift
  start=$(date +%s%N)
  for ((k = 0; k < copies; k++)); do
    line=("${@//@OUT@/$out/$k}")
    line=("${line[@]//@K@/$k}")
    (cd "$dir" && "${line[@]}") >/dev/null &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  end=$(date +%s%N)
  echo $(((end - start) / 1000 - launch_together_us[copies]))
}

# The median of the numbers on standard input.
median_of() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A run and its yardstick, timed in turns ($runs of each, `setup` before
# every one, untimed), so that what else the machine does weighs on both
# alike: the functions `subject` and `yardstick` print microseconds, and
# `relate SUBJECT YARDSTICK` the figure of one turn. Sets subject_us and
# yardstick_us (medians) and figure (the median of the turns' figures).
# With with_ceiling=1, a third command, `ceiling`, is timed in the same
# turns, and `relate C Y` gives its figure too: ceiling_us, ceiling_figure.
paired() {
  local i s y c ss=() ys=() fs=() cs=() cfs=()
  for ((i = 0; i < runs; i++)); do
    setup; s=$(subject)
    setup; y=$(yardstick)
    ss+=("$s"); ys+=("$y"); fs+=("$(relate "$s" "$y")")
    if [ "${with_ceiling:-0}" = 1 ]; then
      setup; c=$(ceiling)
      cs+=("$c"); cfs+=("$(relate "$c" "$y")")
    fi
  done
  subject_us=$(printf '%s\n' "${ss[@]}" | median_of)
  yardstick_us=$(printf '%s\n' "${ys[@]}" | median_of)
  figure=$(printf '%s\n' "${fs[@]}" | median_of)
  if [ "${with_ceiling:-0}" = 1 ]; then
    ceiling_us=$(printf '%s\n' "${cs[@]}" | median_of)
    ceiling_figure=$(printf '%s\n' "${cfs[@]}" | median_of)
  fi
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

fresh_out() {
  rm -rf "${out:?}"/*
  mkdir -p "$out/0" "$out/1" "$out/2" "$out/3"
}

# Every program gives back the corpus once, before the timing: $1 the
# program, $2 the pieces it must have written.
check_output() {
  if ! diff -r "$2" "$out/0" >/dev/null; then
    echo "whole_runs.sh: $1 did not give back the corpus" >&2
    exit 1
  fi
}
fresh_out; (cd "$out/0" && "$unarchive" "$work/big.arc") >/dev/null; check_output unarchive "$big"
fresh_out; "$unpackres" "$work/big.res" "$out/0" >/dev/null; check_output unpackres "$big"
for container in big.arc big.res; do
  fresh_out; "$restool" extract -q -j 4 -d "$out/0" "$work/$container"; check_output "restool extract $container" "$big"
done
fresh_out; "$restool" extract -q -j 4 -d "$out/0" "$work/par.arc"; check_output "restool extract par.arc" "$small"

# How a file came into the page cache decides the pieces the cache holds it
# in, and so what every mapping of it costs. Each container the timed runs
# read is dropped from the cache and read once by `restool test`, so that
# the runs find it as restool's own reading from the disk leaves it,
# whatever the checks above or this machine did with it before.
for container in "$work"/*.arc "$work"/*.res; do
  sync "$container"
  dd if="$container" iflag=nocache count=0 status=none
  "$restool" test -q "$container"
done

composition() {
  "$restool" list "$work/$1" | awk '($3 == "stored" || $3 == "packed" || $3 == "lzss") { n[$3]++ }
    END { s = ""; for (m in n) s = s (s == "" ? "" : ", ") n[m] " " m; print s }'
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
export ROW_FORMAT='%-40s %12s  %-14s %s\n'
row() { printf "$ROW_FORMAT" "$@"; }
# " (not met)" when figure $1 is past the bound $2 in direction $3 (max, min).
unmet() { awk -v f="$1" -v b="$2" -v d="$3" 'BEGIN { if ((d == "max" && f > b) || (d == "min" && f < b)) print ": not met" }'; }

# The launcher's own cost, taken off every time below.
dir=$work
setup() { :; }
launch_us=$(for ((i = 0; i < 3 * runs; i++)); do elapsed /bin/true; done | median_of)
for n in 2 4; do
  launch_together_us[n]=$(for ((i = 0; i < 3 * runs; i++)); do elapsed_together "$n" /bin/true; done | median_of)
done

echo "medians of $runs turns; output $mib MiB; cores $cores ($(nproc) of them); outputs in $out"
echo "times less the launcher's own: $(ms "$launch_us") for one program, $(ms "${launch_together_us[2]}") and $(ms "${launch_together_us[4]}") for 2 and 4 at once"
echo "big.arc: $(composition big.arc); big.res: $(composition big.res); par.arc: $(composition par.arc)"
echo
row "run" "figure" "goal" "yardstick"

setup() { fresh_out; }
relate() { ratio_of "$1" "$2"; }
# Against cp -r of the same output: $1 the row, $2 the goal's bound (none:
# no goal), the command line after it, run in $run_in (default WORK_DIR).
versus_cp() {
  local name=$1 bound=$2
  shift 2
  subject_line=("$@")
  subject() { dir=${run_in:-$work} elapsed "${subject_line[@]}"; }
  yardstick() { dir=$work elapsed cp -r "$big/." "$out/0"; }
  paired
  row "$name" "${figure}x" "${bound:+<= $bound x}" \
    "$(ms "$subject_us") against cp -r $(ms "$yardstick_us")${bound:+$(unmet "$figure" "$bound" max)}"
}

for container in big.arc big.res; do
  versus_cp "restool extract -j 4 $container" 1.2 "$restool" extract -q -j 4 -d "$out/0" "$work/$container"
  versus_cp "restool extract -j 1 $container" "" "$restool" extract -q -j 1 -d "$out/0" "$work/$container"
  if [ -n "$baseline" ]; then
    subject() { dir=$work elapsed "$restool" extract -q -j 1 -d "$out/0" "$work/$container"; }
    yardstick() { dir=$work elapsed "$baseline" extract -q -j 1 -d "$out/0" "$work/$container"; }
    paired
    row "  the same against BASELINE's" "${figure}x" "<= 1.05 x" \
      "$(ms "$subject_us") against $(ms "$yardstick_us")$(unmet "$figure" 1.05 max)"
  fi
done
run_in=$out/0 versus_cp "unarchive big.arc" 3 "$unarchive" "$work/big.arc"
versus_cp "unpackres big.res" 5 "$unpackres" "$work/big.res" "$out/0"

# Parallel efficiency: one run of -j N against N separate -j 1 runs of the
# same command at once, which is what the machine itself gives N workers:
# (the N runs' time / N) / the -j N run's time. A process's own start, the
# reading of the tables and its end (S: `list -q` of the container) happen
# once in the -j N run but N times side by side in the separate ones, so
# with W = the -j 1 time - S no -j N run can be more efficient than
# (S + W) / N / (S + W / N): the bound shown.
# The same for `test` of huge.arc (1.1 GB, par.arc's entries 17 times over),
# where S is next to nothing beside the work: what is left there is what
# threads cost against processes. (Its extraction would write 4.4 GB a turn
# for the yardstick, so it is not timed.)
echo
# Sets run_line to restool's $command (test, or extract into $2) with -j $1
# of the container file $3.
restool_line() {
  if [ "$command" = test ]; then
    run_line=("$restool" test -q -j "$1" "$3")
  else
    run_line=("$restool" extract -q -j "$1" -d "$2" "$3")
  fi
}
for command in test extract; do
  for container in par.arc big.res huge.arc; do
    [ "$command" = extract ] && [ "$container" = huge.arc ] && continue
    setup() { fresh_out; }
    serial_us=$(for ((i = 0; i < runs; i++)); do dir=$work elapsed "$restool" list -q "$work/$container"; done | median_of)
    single_us=$(for ((i = 0; i < runs; i++)); do
      fresh_out; restool_line 1 "$out/0" "$work/$container"; dir=$work elapsed "${run_line[@]}"
    done | median_of)
    for n in 2 4; do
      subject() { restool_line "$n" "$out/0" "$work/$container"; dir=$work elapsed "${run_line[@]}"; }
      yardstick() { restool_line 1 @OUT@ "$work/$container"; dir=$work elapsed_together "$n" "${run_line[@]}"; }
      # Beside it, in the same turns, the same work split between N
      # processes instead of N threads, each process on its own part
      # (split$n.K, 1/N of the entries), all at once: what the machine gives
      # this one run's work on N workers that share nothing, each with its
      # own start and end. Its figure, against the same N x -j 1, is the
      # ceiling of any way of spreading this run over N workers here.
      ceiling() { restool_line 1 @OUT@ "$work/split$n.@K@.$container"; dir=$work elapsed_together "$n" "${run_line[@]}"; }
      with_ceiling=0
      [ "$container" != huge.arc ] && with_ceiling=1
      relate() { awk -v s="$1" -v y="$2" -v n="$n" 'BEGIN { printf "%.2f", y / n / s }'; }
      paired
      bound=$(awk -v s="$serial_us" -v t="$single_us" -v n="$n" 'BEGIN { w = t - s; printf "%.2f", t / n / (s + w / n) }')
      row "restool $command -j $n $container" "$figure" ">= 0.9" \
        "$(ms "$subject_us") against $n x -j 1 at once $(ms "$yardstick_us"); bound $bound (S $(ms "$serial_us"))$(unmet "$figure" 0.9 min)"
      if [ "$with_ceiling" = 1 ]; then
        row "  $n processes, each on 1/$n of it" "$ceiling_figure" "" \
          "$(ms "$ceiling_us") against the same; -j $n is $(ratio_of "$ceiling_us" "$subject_us") of them"
      fi
    done
    with_ceiling=0
  done
done

# Many tiny entries: -j 4 against -j 1 of the same command.
echo
relate() { ratio_of "$1" "$2"; }
for command in test extract; do
  subject() { restool_line 4 "$out/0" "$work/many.arc"; dir=$work elapsed "${run_line[@]}"; }
  yardstick() { restool_line 1 "$out/0" "$work/many.arc"; dir=$work elapsed "${run_line[@]}"; }
  paired
  row "restool $command -j 4 many.arc" "${figure}x" "<= 1.1 x" \
    "$(ms "$subject_us") against -j 1 $(ms "$yardstick_us") (65535 entries of a byte)$(unmet "$figure" 1.1 max)"
done

# list on 1.1 GB: peak memory, and the bytes read with the file out of the
# page cache.
echo
setup() { sync "$work/huge.arc"; dd if="$work/huge.arc" iflag=nocache count=0 status=none; }
list_measure() {
  /usr/bin/time -f '%M %I' -o "$work/list.usage" "$restool" list "$work/huge.arc" >/dev/null
  cat "$work/list.usage"
}
size=$(stat -c %s "$work/huge.arc")
read -r rss blocks < <(setup; list_measure)
[ "$blocks" -gt 0 ] || echo "whole_runs.sh: nothing was read from the disk: is $work on tmpfs?" >&2
row "restool list huge.arc: peak RSS" "$((rss * 1024 / 1000000)) MB" "< 64 MB" "the file: $((size / 1000000)) MB"
row "restool list huge.arc: bytes read" "$((blocks * 512 / 1000)) kB" "< 1 % of it" \
  "$(awk -v b="$((blocks * 512))" -v s="$size" 'BEGIN { printf "%.3f %% of %d MB", 100 * b / s, s / 1000000 }')"

if [ -x "$here/packer_runs.sh" ]; then
  echo
  # The packers' rows (the hook for bench/packer_runs.sh).
  CORES=$cores RUNS=$runs MIB=$mib "$here/packer_runs.sh" "$build" "$work"
fi
rm -rf "$out"
