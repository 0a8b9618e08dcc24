#!/usr/bin/env bash
# Makes sure the Debian packages a build needs are installed, installing the
# missing ones with apt-get when it runs as root, and doing nothing at all
# when every one is there. The one list of the project's build packages.
#   scripts/ensure-packages.sh build   what `make build` and `make demo` need
#   scripts/ensure-packages.sh check   what `make check` needs as well
#   scripts/ensure-packages.sh bench   what the benchmarks need as well
# Exits 0 when everything is (now) installed, 1 when packages are missing and
# cannot be installed here (the message says which ones).
set -euo pipefail

build_packages=(cmake make g++ libgtest-dev libcli11-dev nlohmann-json3-dev zlib1g-dev)
# check also cross-builds the programs for Windows and runs the suite
# against them under wine64.
# It also builds the Debian package (dpkg-dev for its dependencies, lintian
# to check it) and the Windows release archive (groff for the manual pages
# as text, unzip to check the archive); and it builds the example against
# the installed library with pkg-config. And the Python module (pybind11,
# the interpreter's headers) with its pytest suite.
check_packages=("${build_packages[@]}" clang clang-format libclang-rt-14-dev libbenchmark-dev g++-mingw-w64-x86-64-posix wine64
                libz-mingw-w64-dev dpkg-dev lintian groff-base unzip pkgconf python3-dev pybind11-dev python3-pybind11 python3-pytest)
# bench also runs bench/patch_bench.sh, which compares the patches with
# other delta tools' (benchmark only).
bench_packages=("${check_packages[@]}" xdelta3 bsdiff zstd xz-utils bc time)

case "${1:-}" in
  build) packages=("${build_packages[@]}") ;;
  check) packages=("${check_packages[@]}") ;;
  bench) packages=("${bench_packages[@]}") ;;
  *) echo "usage: scripts/ensure-packages.sh build|check|bench" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "ensure-packages: not a Debian system (no dpkg-query); make sure these are installed: ${packages[*]}" >&2
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "ensure-packages: missing Debian packages: ${missing[*]}" >&2
  echo "ensure-packages: install them as root:  apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "ensure-packages: installing the missing Debian packages with apt-get (as root): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
