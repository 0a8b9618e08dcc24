#!/usr/bin/env bash
# Builds the benchmark corpus: one file per kind of data, each a quarter of
# the total, in OUTDIR (created; keep it under build/, it is not committed).
#   bench/make_corpus.sh OUTDIR [MiB]   (default 32)
#
#   text.bin         text found on the system: licences, then documentation,
#                    then headers, each in sorted path order
#   executables.bin  the programs in /usr/bin, in sorted order
#   runs.bin         runs of repeated bytes of varied lengths, from a fixed seed
#   random.bin       random bytes from a fixed seed
#
# The generated kinds are the same on every machine; the two taken from the
# system are the same for the same installed files.
set -euo pipefail
export LC_ALL=C

if [ $# -lt 1 ]; then
  echo "usage: bench/make_corpus.sh OUTDIR [MiB]" >&2
  exit 2
fi
out=$1
mib=${2:-32}
bytes=$((mib * 1024 * 1024 / 4))
mkdir -p "$out"

# Files are listed NUL-separated and sorted; `head` ends each pipeline at
# $bytes, which stops the writers before them (hence `|| true`).
# Text: the regular files under each given directory in turn, compressed
# ones aside.
gather() {
  for dir in "$@"; do
    find "$dir" -type f ! -name '*.gz' ! -name '*.xz' ! -name '*.bz2' -print0 2>/dev/null | sort -z
  done | xargs -0 cat -- 2>/dev/null | head -c "$bytes" || true
}
# Executables: the ELF files among them.
elfFiles() {
  find "$@" -maxdepth 1 -type f -print0 2>/dev/null | sort -z |
    xargs -0 perl -e 'for (@ARGV) { open(my $f, "<", $_) or next; read($f, my $h, 4); print "$_\0" if $h eq "\x7fELF" }'
}

gather /usr/share/common-licenses /usr/share/doc /usr/include >"$out/text.bin"
{ elfFiles /usr/bin | xargs -0 cat -- 2>/dev/null | head -c "$bytes" || true; } >"$out/executables.bin"

# A 32-bit xorshift generator written out here, so the bytes do not depend
# on any library's random numbers.
generator='
  my ($bytes, $kind) = @ARGV;
  my $x = $kind eq "runs" ? 0x9E3779B9 : 0x2545F491;
  sub nextRandom { $x ^= ($x << 13) & 0xFFFFFFFF; $x ^= $x >> 17; $x ^= ($x << 5) & 0xFFFFFFFF; return $x; }
  binmode STDOUT;
  my $written = 0;
  while ($written < $bytes) {
    my $chunk;
    if ($kind eq "runs") {
      my $r = nextRandom();
      my $length = 1 + ($r >> 8) % (($r & 3) == 0 ? 400 : 24);
      $chunk = chr(nextRandom() % 8 * 31) x $length;
    } else {
      $chunk = pack("V*", map { nextRandom() } 1 .. 1024);
    }
    $chunk = substr($chunk, 0, $bytes - $written) if $written + length($chunk) > $bytes;
    print $chunk;
    $written += length($chunk);
  }
'
perl -e "$generator" "$bytes" runs >"$out/runs.bin"
perl -e "$generator" "$bytes" random >"$out/random.bin"

for kind in text executables runs random; do
  size=$(stat -c %s "$out/$kind.bin")
  if [ "$size" -lt "$bytes" ]; then
    echo "make_corpus: only $size of $bytes bytes of $kind found" >&2
    exit 1
  fi
done
ls -l "$out"
