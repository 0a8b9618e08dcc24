#!/usr/bin/env bash
# Builds the benchmark corpus: one file per kind of data, the same bytes on
# every run on the same machine.
#   bench/make_corpus.sh OUTDIR [MiB]   (MiB in all, default 128, split evenly)
# Kinds: text (the system's documentation, then its C headers), exe (programs
# from /usr/bin, in name order), runs (byte runs of random values and
# lengths from a fixed seed), random (a fixed-key AES-CTR stream).
# No pipefail: the producers are cut off by SIGPIPE once a file is full.
set -eu
if [ $# -lt 1 ]; then
  echo "usage: bench/make_corpus.sh OUTDIR [MiB]" >&2
  exit 2
fi
out=$1
mib=${2:-128}
each=$((mib * 1048576 / 4))
mkdir -p "$out"
export LC_ALL=C

# The first `each` bytes of standard input, repeated as often as needed.
fill() {
  local tmp
  tmp=$(mktemp)
  head -c "$each" >"$tmp"
  if [ ! -s "$tmp" ]; then
    rm -f "$tmp"
    echo "make_corpus.sh: no source bytes for $1" >&2
    exit 1
  fi
  while [ "$(stat -c %s "$tmp")" -lt "$each" ]; do cat "$tmp" "$tmp" | head -c "$each" >"$tmp.2"; mv "$tmp.2" "$tmp"; done
  mv "$tmp" "$out/$1"
}

random_stream() {
  openssl enc -aes-128-ctr -K "$1" -iv 00000000000000000000000000000000 -nosalt -in /dev/zero 2>/dev/null
}

# Prose first: the system's change logs, manuals and documents, unpacked.
{ find /usr/share/doc /usr/share/man -name '*.gz' -type f | sort | xargs zcat
  find /usr/include -name '*.h' -type f | sort | xargs cat; } 2>/dev/null | fill text
find /usr/bin -maxdepth 1 -type f | sort | xargs cat 2>/dev/null | fill exe
# Runs of 1 to 256 bytes: a value byte and a length byte from the stream.
random_stream 0102030405060708090a0b0c0d0e0f10 |
  perl -e 'binmode STDIN; binmode STDOUT; while (read(STDIN, $p, 2) == 2) {
             my ($v, $n) = unpack("CC", $p); print chr($v) x ($n + 1); }' 2>/dev/null | fill runs
random_stream 1112131415161718191a1b1c1d1e1f20 | fill random
ls -l "$out"
