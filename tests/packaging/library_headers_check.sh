#!/usr/bin/env bash
# Each public header of the library compiles on its own, first in a file of
# its own, with -Wall -Wextra -Wpedantic -Werror (and -Wshadow), in C++20;
# and it includes nothing but the C++ standard library and the other
# public headers: no system header (<unistd.h>, <windows.h>), none of a
# third party, none of the library's own parts.
#   library_headers_check.sh INCLUDE_DIR COMPILER...
set -euo pipefail
include=$1
shift
compiler=("$@")
fail() { echo "FAILED: $*"; exit 1; }
headers=("$include"/restool/*.h)
[[ -f ${headers[0]} ]] || fail "no headers in $include/restool"

# The headers of the C++20 standard library (the C ones as <cNAME>).
standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf
string string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
utility valarray variant vector version "
standard=${standard//$'\n'/ }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for header in "${headers[@]}"; do
  name=restool/$(basename "$header")
  while IFS= read -r line; do
    included=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' <<<"$line")
    [[ -n $included ]] || continue
    case $included in
      \<*\>) inner=${included:1:-1}
             [[ $standard == *" $inner "* ]] || fail "$name includes $included, which is no C++ standard header" ;;
      \"restool/*\") [[ -f $include/${included:1:-1} ]] || fail "$name includes $included, which is no public header" ;;
      *) fail "$name includes $included: only <standard> and \"restool/...\" headers may be" ;;
    esac
  done <"$header"
  printf '#include "%s"\n' "$name" >"$scratch/first.cpp"
  "${compiler[@]}" -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Werror -fsyntax-only -I "$include" \
    "$scratch/first.cpp" || fail "$name does not compile on its own"
done
echo "library_headers_check: ${#headers[@]} public headers compile on their own and include only standard ones"
