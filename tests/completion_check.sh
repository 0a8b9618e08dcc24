#!/usr/bin/env bash
# The bash completion of restool (completions/restool.bash), as bash calls it
# on a Tab: COMP_WORDS and COMP_CWORD set, the function run, COMPREPLY read.
# A table of command lines and what Tab offers there, in a folder of files
# of each kind; then every option that `restool COMMAND --help` shows must
# be offered after `restool COMMAND -`.
#   completion_check.sh COMPLETION_FILE RESTOOL
set -euo pipefail
completion=$1
restool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out sub.d
touch game.res DATA.ARC VOL.CNF notes.txt sub.d/one.res
# shellcheck source=/dev/null
source "$completion"
failed=0

offered() {  # the words of a command line, the last one being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _restool
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {  # expected offer, then the words
    local expected=$1
    shift
    local got
    got=$(offered "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAILED: '$*<Tab>' offers [$got], expected [$expected]"
        failed=1
    fi
}

expect 'create' restool cr
expect 'extract' restool ext
expect '--force --format' restool extract game.res --f
expect '--force --format' restool extract --f
expect 'arc res vol' restool list --format ''
expect 'out sub.d' restool extract -d ''
expect 'out sub.d' restool replace game.res --from-dir ''
# Containers by the ends of their names, in any letter case, and folders.
expect 'DATA.ARC VOL.CNF game.res out/ sub.d/' restool list ''
expect 'sub.d/one.res' restool test sub.d/
expect 'DATA.ARC VOL.CNF game.res out/ sub.d/' restool diff game.res ''
# After extract's FILE come entry names, which are not on the disk.
expect '' restool extract game.res ''
expect '' restool extract -d out game.res ''
# create packs files of any kind after OUTPUT; replace takes NAME=FILE.
expect 'DATA.ARC VOL.CNF game.res notes.txt out sub.d' restool create new.res ''
expect 'notes.txt' restool replace --add no game.res no
expect 'notes.txt' restool replace game.res --add no
expect '' restool list -n ''

# Every option each command's help shows is offered.
for command in list test extract create replace diff; do
    got=" $(offered restool "$command" -) "
    for option in $("$restool" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -oE '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' |
        sed 's/^[ ,]//'); do
        if [[ $got != *" $option "* ]]; then
            echo "FAILED: 'restool $command -<Tab>' does not offer $option"
            failed=1
        fi
    done
done
exit $failed
