#!/usr/bin/env bash
# The Debian package that `make deb` builds: lintian finds no error and no
# warning in it, and `dpkg-deb --contents` lists exactly the programs, their
# compressed manual pages, restool's completions and the doc files, owned by
# root, the programs executable.
#   deb_check.sh PACKAGE.deb
set -euo pipefail
package=$1
fail() { echo "FAILED: $*"; exit 1; }
[[ -f $package ]] || fail "no package $package"

lintian --allow-root --fail-on error,warning "$package" || fail "lintian: see above"

expected="-rwxr-xr-x root/root ./usr/bin/restool
-rwxr-xr-x root/root ./usr/bin/unarchive
-rwxr-xr-x root/root ./usr/bin/unpackres
-rw-r--r-- root/root ./usr/share/bash-completion/completions/restool
-rw-r--r-- root/root ./usr/share/doc/extractors/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/extractors/copyright
-rw-r--r-- root/root ./usr/share/fish/vendor_completions.d/restool.fish
-rw-r--r-- root/root ./usr/share/man/man1/restool.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/unarchive.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/unpackres.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_restool"
# Mode, owner and path of every file (the directories leading to them are
# not listed).
got=$(dpkg-deb --contents "$package" | awk '$1 !~ /^d/ {print $1, $2, $6}' | LC_ALL=C sort -k3)
[[ $got == "$expected" ]] || fail "the package holds
$got
expected
$expected"

# The programs in it run, and the manual pages decompress to the sources'.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$package" "$unpacked"
"$unpacked/usr/bin/restool" --version >/dev/null || fail "the packaged restool does not run"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for page in restool unpackres unarchive; do
  gzip -dc "$unpacked/usr/share/man/man1/$page.1.gz" | cmp -s - "$source_dir/man/$page.1" ||
    fail "$page.1.gz is not man/$page.1"
done
echo "deb_check: $(basename "$package") passed lintian and holds the expected files"
