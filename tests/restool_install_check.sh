#!/bin/sh
# `cmake --install` of the build in $1 puts the three programs and their
# manual pages under a fresh prefix, and the installed restool runs.
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for file in bin/restool bin/unpackres bin/unarchive \
            share/man/man1/restool.1 share/man/man1/unpackres.1 share/man/man1/unarchive.1; do
  [ -f "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
"$prefix/bin/restool" --version
