#!/usr/bin/env bash
# Every C++ file of the tree is laid out as .clang-format says: the layout
# a change brings is the tree's own (`clang-format -i FILE` gives it).
#   formatting_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "formatting_check: no clang-format"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . \( -name '*.cpp' -o -name '*.h' \) -not -path './build/*')
((${#files[@]})) || { echo "formatting_check: no files"; exit 1; }
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/formatting_check.$$; then
  grep -m 20 'error:' /tmp/formatting_check.$$ || true
  rm -f /tmp/formatting_check.$$
  echo "FAILED: files not laid out as .clang-format says (clang-format -i FILE lays them out)"
  exit 1
fi
rm -f /tmp/formatting_check.$$
echo "formatting_check: ${#files[@]} files as .clang-format lays them out"
