#!/usr/bin/env bash
# scripts/ensure-packages.sh against stand-ins for dpkg-query, apt-get and id
# on PATH: with every package installed it prints nothing, calls no apt-get
# and succeeds; with one missing it installs exactly that one as root, and
# names it (installing nothing) for any other user.
set -euo pipefail
script=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# dpkg-query says "install ok installed" for every package except those
# listed in $fake/missing; apt-get records its arguments; id -u is $FAKE_UID.
cat >"$fake/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
grep -qx "$package" "$FAKE_DIR/missing" 2>/dev/null && exit 1
printf 'install ok installed'
STUB
cat >"$fake/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_DIR/apt-calls"
STUB
cat >"$fake/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
chmod +x "$fake/dpkg-query" "$fake/apt-get" "$fake/id"

run() {  # uid, target; sets out, status
  status=0
  out=$(FAKE_DIR=$fake FAKE_UID=$1 PATH="$fake:$PATH" bash "$script" "$2" 2>&1) || status=$?
}
fail() { echo "FAILED: $*"; echo "output: $out"; exit 1; }

: >"$fake/missing"
for target in build check; do
  run 0 "$target"
  [ "$status" -eq 0 ] && [ -z "$out" ] || fail "all installed ($target): status $status"
  [ ! -e "$fake/apt-calls" ] || fail "all installed ($target): apt-get was called: $(cat "$fake/apt-calls")"
done

echo libcli11-dev >"$fake/missing"
run 1000 build
[ "$status" -eq 1 ] || fail "missing, not root: status $status"
grep -q 'missing Debian packages: libcli11-dev$' <<<"$out" || fail "missing, not root: package not named"
[ ! -e "$fake/apt-calls" ] || fail "missing, not root: apt-get was called"

run 0 build
[ "$status" -eq 0 ] || fail "missing, root: status $status"
grep -qx 'install -y --no-install-recommends libcli11-dev' "$fake/apt-calls" ||
  fail "missing, root: apt-get calls were: $(cat "$fake/apt-calls")"
# The Windows run's packages are check's alone: build does not ask for them.
rm -f "$fake/apt-calls"
printf '%s\n' g++-mingw-w64-x86-64-posix wine64 >"$fake/missing"
run 0 build
[ "$status" -eq 0 ] && [ ! -e "$fake/apt-calls" ] || fail "cross packages missing, build: apt-get was called"
run 0 check
[ "$status" -eq 0 ] || fail "cross packages missing, check: status $status"
grep -qx 'install -y --no-install-recommends g++-mingw-w64-x86-64-posix wine64' "$fake/apt-calls" ||
  fail "cross packages missing, check: apt-get calls were: $(cat "$fake/apt-calls")"
echo "ensure-packages: all cases passed"
