#!/usr/bin/env bash
# The bash completion of restool (completions/restool.bash), as bash calls it
# on a Tab: COMP_WORDS and COMP_CWORD set, the function run, COMPREPLY read.
# A table of command lines and what Tab offers there, in a folder of files
# of each kind; then every command and alias that `restool --help` shows
# must be offered after `restool `, and every option that `restool COMMAND
# --help` shows after `restool COMMAND -`; the zsh and fish completions
# beside it must name each of them too.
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
expect '--flat --force --format' restool extract game.res --f
expect '--flat --force --format' restool extract --f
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

zsh_file=$(dirname "$completion")/_restool
fish_file=$(dirname "$completion")/restool.fish
commands=$("$restool" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z, ]*[a-z]\)  .*/\1/p' | tr -d ',')
[[ -n $commands ]] || { echo "FAILED: no commands in restool --help"; exit 1; }
got=" $(offered restool '') "
for command in $commands; do
    [[ $got == *" $command "* ]] || { echo "FAILED: 'restool <Tab>' does not offer $command"; failed=1; }
    grep -qE "'$command:" "$zsh_file" || { echo "FAILED: _restool does not name $command"; failed=1; }
    grep -qE "(^| )$command( |\$|')" "$fish_file" || { echo "FAILED: restool.fish does not name $command"; failed=1; }
done

# Every option each command's help shows is offered.
for command in $(printf '%s\n' $commands | grep -E '^[a-z]{3,}$'); do
    got=" $(offered restool "$command" -) "
    for option in $("$restool" "$command" --help | sed -n '/^Options:/,/^$/p' | grep -oE '(^|[ ,])--?[a-zA-Z][-a-zA-Z]*' |
        sed 's/^[ ,]//'); do
        if [[ $got != *" $option "* ]]; then
            echo "FAILED: 'restool $command -<Tab>' does not offer $option"
            failed=1
        fi
        if [[ $option == --* ]]; then
            grep -qE -- "(^|[^-a-z])$option([^-a-z]|$)" "$zsh_file" || { echo "FAILED: _restool lacks $option"; failed=1; }
            grep -qE -- "-l ${option#--}( |$)" "$fish_file" || { echo "FAILED: restool.fish lacks $option"; failed=1; }
        fi
    done
done
exit $failed
