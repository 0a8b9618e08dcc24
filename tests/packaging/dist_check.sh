#!/usr/bin/env bash
# The Windows release archive that `make dist` writes: exactly the three
# .exe files (Windows programs), README.txt (the one for Windows users),
# LICENSE.txt, each manual page and each docs/ page as text, and the full
# README; every text file with CRLF line ends only, the manual pages
# without overstrike.
#   dist_check.sh ZIP TOP_FOLDER SOURCE_DIR
set -euo pipefail
zip=$1
top=$2
source_dir=$3
fail() { echo "FAILED: $*"; exit 1; }
[[ -f $zip ]] || fail "no archive $zip"

expected=("$top/" "$top/docs/" "$top/README.txt" "$top/LICENSE.txt" "$top/docs/full-readme.txt")
for program in restool unpackres unarchive; do expected+=("$top/$program.exe"); done
for page in "$source_dir"/man/*.1; do expected+=("$top/$(basename "$page" .1).txt"); done
for page in "$source_dir"/docs/*.md; do expected+=("$top/docs/$(basename "$page" .md).txt"); done
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
got=$(unzip -Z1 "$zip" | LC_ALL=C sort)
[[ $got == "$want" ]] || fail "the archive holds
$got
expected
$want"

member() { unzip -p "$zip" "$top/$1"; }
for program in restool unpackres unarchive; do
  [[ $(member "$program.exe" | head -c 2) == MZ ]] || fail "$program.exe is no Windows program"
done
while IFS= read -r name; do
  [[ $name == *.txt ]] || continue
  name=${name#"$top/"}
  # Every line ends in CR LF: no LF without its CR, and no CR alone.
  lines=$(member "$name" | wc -l)
  crlf=$(member "$name" | grep -c $'\r$' || true)
  [[ $lines -gt 0 && $lines -eq $crlf ]] || fail "$name: $crlf of $lines lines end in CR LF"
  [[ $(member "$name" | tr -d '\r' | tr -cd '\r' | wc -c) -eq 0 ]] || fail "$name: a CR inside a line"
  if member "$name" | grep -q $'\b'; then fail "$name: overstrike (backspaces) left in"; fi
done <<<"$got"
# The texts are their sources' (line ends aside).
for page in "$source_dir"/docs/*.md; do
  cmp -s <(member "docs/$(basename "$page" .md).txt" | tr -d '\r') "$page" || fail "docs/$(basename "$page") differs"
done
cmp -s <(member README.txt | tr -d '\r') "$source_dir/docs/windows-readme.txt" || fail "README.txt is not docs/windows-readme.txt"
member restool.txt | grep -q '^NAME' || fail "restool.txt is no manual page"
# README.txt is written for Windows users: both consoles, the folder, the docs.
for phrase in 'cmd:' 'PowerShell:' 'address bar' 'docs\full-readme.txt' 'restool replace GAME.RES --from-dir work'; do
  member README.txt | grep -qF "$phrase" || fail "README.txt does not say '$phrase'"
done
echo "dist_check: $(basename "$zip") holds the expected ${#expected[@]} members"
