#!/usr/bin/env bash
# The shared library exports the API and nothing else: every defined
# dynamic symbol of it (`nm -D --defined-only`; of a DLL, its export
# table) is a function or class that
# a public header marks RESTOOL_API, a member of such a class that the
# header declares, or such a class's type information and virtual table;
# and each function and class so marked is there. An internal function, a
# member of the library's own types, or the standard library's template
# code leaking out fails it.
#   library_exports_check.sh LIBRARY.so|LIBRARY.dll INCLUDE_DIR
set -euo pipefail
library=$1
include=$2
fail() { echo "FAILED: $*"; exit 1; }
[[ -f $library ]] || fail "no library $library"
headers=("$include"/restool/*.h)

# What the headers mark: `class RESTOOL_API Name` and
# `RESTOOL_API ... name(`; and every name a header declares as a call.
classes=$(sed -n 's/.*\(class\|struct\) RESTOOL_API \([A-Za-z_][A-Za-z0-9_]*\).*/\2/p' "${headers[@]}" | sort -u)
functions=$(grep -h '^RESTOOL_API ' "${headers[@]}" | sed -n 's/.*[^A-Za-z0-9_]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' | sort -u)
members=$({ grep -ho '[A-Za-z_][A-Za-z0-9_]*(' "${headers[@]}"; grep -ho 'operator[^A-Za-z0-9_ (][^ (]*(' "${headers[@]}"; } |
  tr -d '(' | sort -u)
[[ -n $classes && -n $functions ]] || fail "no RESTOOL_API declaration found in $include/restool"

in_list() { grep -qxF -- "$1" <<<"$2"; }
if [[ $library == *.dll ]]; then
  table=$(x86_64-w64-mingw32-objdump -p "$library")
  symbols=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' <<<"$table" | c++filt)
else
  symbols=$(nm -D --defined-only -C "$library" | cut -d' ' -f3-)
fi
count=0
bad=()
seen=()
while IFS= read -r symbol; do
  [[ -n $symbol ]] || continue
  count=$((count + 1))
  name=$symbol
  kind=call
  for prefix in 'typeinfo name for ' 'typeinfo for ' 'vtable for '; do
    if [[ $name == "$prefix"* ]]; then name=${name#"$prefix"}; kind=type; fi
  done
  # The qualified name, without its parameters and ABI tags.
  name=${name%%(*}
  name=${name//\[abi:cxx11\]/}
  IFS=: read -r -a parts <<<"${name//::/:}"
  ok=false
  if [[ ${parts[0]} == restool ]]; then
    case ${#parts[@]}:$kind in
      2:call) in_list "${parts[1]}" "$functions" && ok=true ;;
      2:type) in_list "${parts[1]}" "$classes" && ok=true ;;
      3:call)
        if in_list "${parts[1]}" "$classes" &&
           { in_list "${parts[2]}" "$members" || [[ ${parts[2]} == "~${parts[1]}" ]]; }; then ok=true; fi ;;
    esac
  fi
  if $ok; then seen+=("${parts[1]}"); else bad+=("$symbol"); fi
done <<<"$symbols"
((${#bad[@]} == 0)) || fail "$library exports what is not the API:
$(printf '  %s\n' "${bad[@]}")"

# Each function and class the headers mark is exported.
for name in $classes $functions; do
  printf '%s\n' "${seen[@]}" | grep -qxF -- "$name" || fail "$library does not export restool::$name"
done
echo "library_exports_check: $(basename "$library") exports $count symbols, all of the API"
