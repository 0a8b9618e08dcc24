#!/usr/bin/env bash
# Patch sizes, side by side: the library's patches (through
# bench/patch_driver) against xdelta3, bsdiff and zstd's --patch-from, on
# workloads built from the bench corpus (bench/make_corpus.sh), with the
# time and memory of making and applying each.
#   bench/patch_bench.sh [BUILD_DIR [WORK_DIR]]   (default: build/default, a temporary directory)
# Environment: MIB, the corpus size (default 32).
# Workloads (every container made and changed with restool itself):
#   a  a translation: 600 texts of 0.5-6 KiB, 200 in each of two resource
#      files of a volume set and 200 in an archive; 30 % of them rewritten
#      with texts of other lengths (restool replace); the set's and the
#      archive's patches summed, the peers' over every file that changed
#   b  one small edit: 5 bytes changed in the middle of a packed text entry
#      of a resource file (16 MiB, or the whole text corpus when smaller)
#   c  an archive of 200 texts with one 20 KiB text added and one removed
#   d  a resource file of 200 texts rebuilt with --store
#   e  the translation's first resource file written again by another tool
#      (every block coded by a greedy coder the packer does not match)
# Needs xdelta3, bsdiff, zstd (scripts/ensure-packages.sh bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/default}" && pwd)
source "$here/work_dir.sh"
use_work_dir patch-bench "$build" "${@:2}"
mib=${MIB:-32}
restool=$build/restool/restool
driver=$build/bench/patch_driver
for tool in xdelta3 bsdiff zstd; do
  command -v "$tool" >/dev/null || { echo "patch_bench.sh: $tool is missing (scripts/ensure-packages.sh bench)" >&2; exit 1; }
done
[ -x "$driver" ] || { echo "patch_bench.sh: $driver is not built" >&2; exit 1; }

if [ ! -f "$work/corpus/text" ]; then
  "$here/make_corpus.sh" "$work/corpus.new" "$mib" >/dev/null
  mv "$work/corpus.new" "$work/corpus"
fi
text=$work/corpus/text
rt() { "$restool" "$@" -q --no-progress; }

# Text N of the translation: LENGTH bytes from OFFSET of the text corpus.
piece() { dd if="$text" of="$1" iflag=skip_bytes,count_bytes skip="$2" count="$3" bs=1M status=none; }

cd "$work"
rm -rf a b c d e
mkdir -p a/work/ONE.RES a/work/TWO.RES a/arc a/de
offset=0
for i in $(seq 0 599); do
  length=$((512 + (i * 2654435761 % 5632)))
  name=$(printf 'T%03d.TXT' "$i")
  case $((i / 200)) in 0) dir=a/work/ONE.RES ;; 1) dir=a/work/TWO.RES ;; 2) dir=a/arc ;; esac
  piece "$dir/$name" "$offset" "$length"
  offset=$((offset + length))
done
mkdir -p a/orig
rt create a/orig/vol.cnf --from-dir a/work
rt create a/orig/text.arc a/arc/*
cp -r a/orig a/mod
# The translated texts: from further on in the corpus, 0.7 to 1.3 times as long.
args_set=()
args_arc=()
for i in $(seq 0 599); do
  case $((i % 10)) in 0 | 3 | 7) ;; *) continue ;; esac
  name=$(printf 'T%03d.TXT' "$i")
  length=$((512 + (i * 2654435761 % 5632)))
  length=$((length * (70 + i % 61) / 100))
  piece "a/de/$name" $((offset + 1048576 + i * 7919)) "$length"
  if [ "$i" -lt 400 ]; then args_set+=("$name=a/de/$name"); else args_arc+=("$name=a/de/$name"); fi
done
rt replace a/mod/vol.cnf "${args_set[@]}"
rt replace a/mod/text.arc "${args_arc[@]}"

mkdir -p b/orig b/src
big=$((16 * 1048576))
[ "$(stat -c %s "$text")" -lt "$big" ] && big=$(stat -c %s "$text")
piece b/src/BIG.TXT 0 "$big"
cp a/work/ONE.RES/T00*.TXT b/src/
rt create b/orig/big.res b/src/*
cp -r b/orig b/mod
cp b/src/BIG.TXT b/BIG.TXT
printf 'HELLO' | dd of=b/BIG.TXT seek=$((big / 2)) bs=1 conv=notrunc status=none
rt replace b/mod/big.res BIG.TXT=b/BIG.TXT

mkdir -p c/orig
cp a/orig/text.arc c/orig/
cp -r c/orig c/mod
piece c/NEW.TXT $((offset + 4 * 1048576)) 20480
rt replace c/mod/text.arc --add c/NEW.TXT --remove T450.TXT

mkdir -p d/orig d/mod
rt create d/orig/texts.res a/work/ONE.RES/*
rt create --store d/mod/texts.res a/work/ONE.RES/*

mkdir -p e/orig e/mod
cp a/orig/ONE.RES e/orig/
"$driver" foreign a/mod/ONE.RES e/mod/ONE.RES

# "SECONDS KIB" of a command: wall-clock time and peak memory.
timed() { /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1; cat "$work/time"; }
size() { stat -c %s "$1"; }

# The peers' patch sizes of ORIGINAL MODIFIED, each summed over the pairs.
peers() {
  local x=0 b=0 z=0 orig mod
  while [ $# -gt 0 ]; do
    orig=$1 mod=$2
    shift 2
    cmp -s "$orig" "$mod" && continue
    xdelta3 -e -9 -S djw -f -s "$orig" "$mod" "$work/p.xd" && x=$((x + $(size "$work/p.xd")))
    bsdiff "$orig" "$mod" "$work/p.bs" && b=$((b + $(size "$work/p.bs")))
    zstd -q -f --patch-from="$orig" -19 --long=27 "$mod" -o "$work/p.zst" 2>/dev/null && z=$((z + $(size "$work/p.zst")))
  done
  echo "$x $b $z"
}

# Ours: the patch of each ORIGINAL MODIFIED pair given (a container or an
# index), made, applied to a copy and compared; "BYTES CREATE_S CREATE_KIB
# APPLY_S APPLY_KIB" summed (the times and the memory: the largest).
ours() {
  local workload=$1 total=0 cs=0 cm=0 as=0 am=0 n=0 t m orig mod
  shift
  rm -rf "$work/player"
  cp -r "$(dirname "$1")" "$work/player"
  local modified
  modified=$(dirname "$2")
  while [ $# -gt 0 ]; do
    orig=$1 mod=$2
    shift 2
    n=$((n + 1))
    read -r t m <<<"$(timed "$driver" create "$orig" "$mod" "$work/p$n.rtpatch")"
    cs=$(echo "$cs + $t" | bc); [ "$m" -gt "$cm" ] && cm=$m
    total=$((total + $(size "$work/p$n.rtpatch")))
    read -r t m <<<"$(timed "$driver" apply "$work/p$n.rtpatch" "$work/player/$(basename "$orig")")"
    as=$(echo "$as + $t" | bc); [ "$m" -gt "$am" ] && am=$m
  done
  diff -r "$modified" "$work/player" >/dev/null || { echo "patch_bench.sh: $workload: not rebuilt byte for byte" >&2; exit 1; }
  echo "$total $cs $cm $as $am"
}

printf '%-16s %10s %10s %10s %10s %8s %8s %9s %8s %9s %8s\n' workload ours xdelta3 bsdiff zstd ratio create_s create_MiB apply_s apply_MiB input_MiB
row() {
  local name=$1 input=$2
  read -r o cs cm as am <<<"$3"
  read -r x b z <<<"$4"
  local best=$x
  [ "$b" -lt "$best" ] && best=$b
  [ "$z" -lt "$best" ] && best=$z
  printf '%-16s %10d %10d %10d %10d %8.3f %8.2f %9.1f %8.2f %9.1f %8.1f\n' "$name" "$o" "$x" "$b" "$z" \
    "$(echo "scale=4; $o / $best" | bc)" "$cs" "$(echo "scale=1; $cm / 1024" | bc)" "$as" \
    "$(echo "scale=1; $am / 1024" | bc)" "$(echo "scale=1; $input / 1048576" | bc)"
}
sum() { local t=0; for f in "$@"; do t=$((t + $(size "$f"))); done; echo "$t"; }

row "a translation" "$(sum a/orig/* a/mod/*)" \
  "$(ours a a/orig/vol.cnf a/mod/vol.cnf a/orig/text.arc a/mod/text.arc)" \
  "$(peers a/orig/ONE.RES a/mod/ONE.RES a/orig/TWO.RES a/mod/TWO.RES a/orig/text.arc a/mod/text.arc)"
row "b small edit" "$(sum b/orig/* b/mod/*)" "$(ours b b/orig/big.res b/mod/big.res)" \
  "$(peers b/orig/big.res b/mod/big.res)"
row "c add, remove" "$(sum c/orig/* c/mod/*)" "$(ours c c/orig/text.arc c/mod/text.arc)" \
  "$(peers c/orig/text.arc c/mod/text.arc)"
row "d --store" "$(sum d/orig/* d/mod/*)" "$(ours d d/orig/texts.res d/mod/texts.res)" \
  "$(peers d/orig/texts.res d/mod/texts.res)"
row "e other tool" "$(sum e/orig/* e/mod/*)" "$(ours e e/orig/ONE.RES e/mod/ONE.RES)" \
  "$(peers e/orig/ONE.RES e/mod/ONE.RES)"
# The floor of (a): the new texts alone, compressed by xz -9e.
cat a/de/* | xz -9e >"$work/new.xz"
echo "a's new texts alone, xz -9e: $(size "$work/new.xz") bytes"
