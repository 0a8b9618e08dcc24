#!/usr/bin/env bash
# The library as another project uses it: `cmake --install` of the build in
# BUILD_DIR to a fresh prefix, then examples/ built against that prefix
# alone, four ways (its CMake project with find_package, linking
# restool::restool and restool::restool_static; one compiler line with
# pkg-config, shared and --static), and each program run on
# samples/sample.res: its standard output, standard error, status and the
# file it writes compared byte for byte with what is expected. The shared
# programs must load the installed librestool (or restool.dll), the static
# ones must not need it.
#   library_install_check.sh BUILD_DIR SOURCE_DIR
#   library_install_check.sh BUILD_DIR SOURCE_DIR --windows WINE_RUN
# With --windows, BUILD_DIR is the mingw-w64 cross build: the example is
# cross-built with the same toolchain and run under wine (WINE_RUN is the
# build's wine-run); its standard output then ends lines in CR LF.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
windows=false
if [[ ${3:-} == --windows ]]; then
  windows=true
  wine_run=$4
fi
fail() { echo "FAILED: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

if $windows; then
  toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
  cxx=x86_64-w64-mingw32-g++-posix
  exe=.exe
  cmake_args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -Drestool_DIR="$prefix/lib/cmake/restool")
  # The toolchain links programs statically (-static), which the CMake
  # package's full path to the import library goes along with; -static
  # on a compiler line would take librestool.a for -lrestool, so there
  # the C++ runtime alone is linked in, and the threads' DLL goes beside
  # the program with restool.dll.
  pc_shared_tail=(-static-libgcc -static-libstdc++)
  runtime_dlls=(/usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
  pc_static_tail=(-static)
  run() { "$wine_run" "$@"; }
else
  cxx=${CXX:-c++}
  exe=
  cmake_args=(-DCMAKE_PREFIX_PATH="$prefix")
  pc_shared_tail=(-Wl,-rpath,"$prefix/lib")
  pc_static_tail=(-static)
  run() { "$@"; }
fi
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH
flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror)
example=$source_dir/examples/list_and_read.cpp

programs=()
for link in shared static; do
  cmake -S "$source_dir/examples" -B "$scratch/cmake-$link" "${cmake_args[@]}" -DRESTOOL_LINK=$link \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "the example's CMake project ($link) does not configure"; }
  cmake --build "$scratch/cmake-$link" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "the example ($link) does not build with CMake"; }
  programs+=("$scratch/cmake-$link/list_and_read$exe:$link")
done
mkdir -p "$scratch/pc-shared" "$scratch/pc-static"
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
"$cxx" "${flags[@]}" "$example" $(pkg-config --cflags restool) -o "$scratch/pc-shared/list_and_read$exe" \
  $(pkg-config --libs restool) "${pc_shared_tail[@]}" || fail "the example does not build with pkg-config"
# shellcheck disable=SC2046
"$cxx" "${flags[@]}" "$example" $(pkg-config --static --cflags restool) -o "$scratch/pc-static/list_and_read$exe" \
  "${pc_static_tail[@]}" $(pkg-config --static --libs restool) || fail "the example does not build with pkg-config --static"
programs+=("$scratch/pc-shared/list_and_read$exe:shared" "$scratch/pc-static/list_and_read$exe:static")

# The library each program needs to run (the listing taken whole first: a
# grep -q that stops early would fail the pipe).
needs_library() {
  local listing
  if $windows; then
    listing=$(x86_64-w64-mingw32-objdump -p "$1")
    grep -q 'DLL Name: restool\.dll' <<<"$listing"
  else
    listing=$(readelf -d "$1")
    grep -q 'NEEDED.*\[librestool\.so\.[0-9]*\]' <<<"$listing"
  fi
}

# What each run must give. The packed entry goes through the decoder; the
# name not there is the caller's problem, told with the container's name.
expected_list="ABC.BIN          30 packed
NOTE.TXT         67 stored
"
crlf() { if $windows; then sed 's/$/\r/'; else cat; fi; }
cd "$scratch"
cp "$source_dir/samples/sample.res" sample.res
"$prefix/bin/restool$exe" --version >/dev/null 2>&1 || $windows || fail "the installed restool does not run"
for item in "${programs[@]}"; do
  program=${item%:*}
  link=${item##*:}
  if needs_library "$program"; then
    [[ $link == shared ]] || fail "$program, linked statically, needs the shared library"
  else
    [[ $link == static ]] || fail "$program does not load the shared library"
  fi
  # A Windows program finds its DLL beside it.
  if $windows && [[ $link == shared ]]; then cp "$prefix/bin/restool.dll" "${runtime_dlls[@]}" "$(dirname "$program")/"; fi

  rm -f out.bin
  status=0
  run "$program" sample.res ABC.BIN out.bin >stdout 2>stderr || status=$?
  want=$(printf '%sABC.BIN: 30 bytes -> out.bin\n' "$expected_list" | crlf)
  [[ $status -eq 0 && $(cat stdout) == "$want" && ! -s stderr ]] ||
    fail "$program: status $status, stdout <$(cat stdout)>, stderr <$(cat stderr)>"
  # ABC.BIN unpacked: "ABCABC..." as the sample's packed block gives it.
  printf 'ABCABCABCABCABCABCABCABCABCABC' | cmp -s - out.bin || fail "$program: out.bin is not ABC.BIN's bytes"

  status=0
  run "$program" sample.res NOPE.TXT nope.bin >stdout 2>stderr || status=$?
  want=$(printf '%s' "$expected_list" | crlf)
  want_error=$(printf 'list_and_read: sample.res: no entry NOPE.TXT\n' | crlf)
  [[ $status -eq 2 && $(cat stdout) == "$want" && $(cat stderr) == "$want_error" && ! -e nope.bin ]] ||
    fail "$program on a missing entry: status $status, stdout <$(cat stdout)>, stderr <$(cat stderr)>"
done
echo "library_install_check: the example built ${#programs[@]} ways against the installed tree, each run as expected"
