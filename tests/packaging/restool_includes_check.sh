#!/usr/bin/env bash
# restool stands on the library's public API alone, and its folder stays in
# order:
#   - every file of restool/ includes only restool's own headers, the
#     library's public ones ("restool/..." of the include folder), CLI11
#     (<CLI/...>), nlohmann-json (<nlohmann/...>) and the C++ standard
#     library: no header of the library's own parts, of the platform layer,
#     of the containers or codecs, no system header;
#   - no file of restool/ is over 300 lines;
#   - no include loop between its parts (a part: a header and its source),
#     and the arrows point down only: cli/ over commands/ (and commands.h)
#     over output/.
# A quoted include is looked for as the compiler does: beside the file,
# then in restool's include folders (restool/CMakeLists.txt), then in the
# library's.
#   restool_includes_check.sh RESTOOL_DIR INCLUDE_DIR
set -euo pipefail
restool=$(realpath -s "$1")
include=$2
fail() { echo "FAILED: $*"; exit 1; }
[[ -d $restool/cli && -d $include/restool ]] || fail "no restool/ at $restool or no public headers at $include"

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
searched=("" cli commands output)  # restool's include folders, in its CMakeLists.txt's order

# The part a file of restool/ belongs to ("output/printed_events"), and its
# layer: the higher may include the lower, never the other way.
part() { local relative=${1#"$restool"/}; echo "${relative%.*}"; }
layer() {
  case $1 in
    cli/*) echo 3 ;;
    commands/* | commands) echo 2 ;;
    output/*) echo 1 ;;
    *) echo 2 ;;
  esac
}

mapfile -t files < <(find "$restool" -type f | sort)
edges=()
checked=0
for file in "${files[@]}"; do
  shown=${file#"$restool"/}
  lines=$(wc -l <"$file")
  ((lines <= 300)) || fail "restool/$shown has $lines lines, more than 300"
  [[ $file == *.h || $file == *.cpp ]] || continue
  checked=$((checked + 1))
  from=$(part "$file")
  while IFS= read -r included; do
    inner=${included:1:-1}
    case $included in
      \<*\>)
        [[ $inner == CLI/* || $inner == nlohmann/* || $standard == *" $inner "* ]] ||
          fail "restool/$shown includes $included: neither the standard library, CLI11 nor nlohmann-json" ;;
      \"*\")
        found=""
        for folder in "$(dirname "$file")" "${searched[@]/#/$restool/}"; do
          if [[ -f ${folder%/}/$inner ]]; then found=${folder%/}/$inner; break; fi
        done
        if [[ -n $found ]]; then
          to=$(part "$(realpath -s "$found")")
          [[ $to == "$from" ]] && continue
          edges+=("$from $to")
          (($(layer "$to") <= $(layer "$from"))) ||
            fail "restool/$shown includes $included, of a part above its own (cli/ > commands/ > output/)"
        elif [[ $inner == restool/* && -f $include/$inner ]]; then
          :
        else
          fail "restool/$shown includes $included, which is neither restool's own nor a public header"
        fi ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$file")
done
((checked > 0)) || fail "no source in $restool"

# tsort names the parts of a loop on standard error and fails.
if ! loop=$(printf '%s\n' "${edges[@]}" | tsort 2>&1 >/dev/null) || [[ -n $loop ]]; then
  fail "an include loop between restool's parts:
$loop"
fi
echo "restool_includes_check: $checked files of restool/ include only their own, public, CLI11, JSON and standard" \
  "headers; none over 300 lines; ${#edges[@]} includes between parts, no loop, all downward"
