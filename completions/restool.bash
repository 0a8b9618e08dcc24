# bash completion for restool: its commands, each command's options, and
# for their values the kind of file they take (containers by their names'
# endings, folders, formats). Installed as
# share/bash-completion/completions/restool; needs nothing but bash.

# Files whose names end as containers' do (.res, .arc, vol.cnf, in any
# letter case), and folders to go down into.
_restool_containers() {
    local IFS=$'\n' file
    local -a found=()
    while IFS= read -r file; do
        [[ -n $file ]] || continue
        if [[ -d $file ]]; then
            found+=("$file/")
        else
            case "${file,,}" in
                *.res | *.arc | vol.cnf | */vol.cnf) found+=("$file") ;;
            esac
        fi
    done < <(compgen -f -- "$1")
    COMPREPLY+=("${found[@]}")
}

_restool_directories() {
    local IFS=$'\n'
    COMPREPLY+=($(compgen -d -- "$1"))
}

_restool_files() {
    local IFS=$'\n'
    COMPREPLY+=($(compgen -f -- "$1"))
}

_restool() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='list l ls test t extract x cat create replace diff help'
    local command='' i
    for ((i = 1; i < COMP_CWORD; ++i)); do
        case "${COMP_WORDS[i]}" in
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    COMPREPLY=()
    compopt -o filenames 2>/dev/null

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands -h --help -V --version" -- "$current"))
        return 0
    fi

    local options
    case "$command" in
        list | l | ls) options='--json -q --quiet -n --name --exclude --format' ;;
        test | t) options='--json -q --quiet -j --jobs --allow-shared --no-progress -n --name --exclude --format' ;;
        extract | x) options='-d --directory -f --force --stdout --flat -q --quiet --json --keep-damaged -j --jobs
                              --allow-shared --no-progress -n --name --exclude --format' ;;
        cat) options='-j --jobs --allow-shared --keep-damaged -n --name --exclude --format' ;;
        create) options='--format --store --entry-size -f --force -q --quiet --json -j --jobs --no-progress
                         --from-dir --like' ;;
        replace) options='--add --remove --update --from-dir --into -o --output --store --pack --backup -S --suffix
                          -f --force -q --quiet --json -j --jobs --no-progress --format' ;;
        diff) options='--json -q --quiet --allow-shared -n --name --exclude --format' ;;
        help) COMPREPLY=($(compgen -W "$commands" -- "$current")); return 0 ;;
        *) return 0 ;;
    esac
    options+=' -h --help'

    # The value of the option before the word.
    case "$previous" in
        --format) COMPREPLY=($(compgen -W 'res arc vol' -- "$current")); return 0 ;;
        -d | --directory | --from-dir) _restool_directories "$current"; return 0 ;;
        --like | --into) _restool_containers "$current"; return 0 ;;
        -o | --output | --add | --update) _restool_files "$current"; return 0 ;;
        -j | --jobs | --entry-size | -n | --name | --exclude | --remove) return 0 ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$current"))
        return 0
    fi
    # Positionals: which one the word is, the values of options not counted.
    local position=0
    for ((i = i + 1; i < COMP_CWORD; ++i)); do
        case "${COMP_WORDS[i]}" in
            --format | -d | --directory | --from-dir | --like | --into | -o | --output | --add | --update | -j | \
                --jobs | --entry-size | -n | --name | --exclude | --remove) ((++i)) ;;
            -*) ;;
            *) ((++position)) ;;
        esac
    done
    case "$command" in
        list | l | ls | test | t) _restool_containers "$current" ;;
        # FILE (A and B for diff), then entry NAMEs, which are in the
        # containers, not on disk.
        extract | x | cat) ((position == 0)) && _restool_containers "$current" ;;
        diff) ((position <= 1)) && _restool_containers "$current" ;;
        # OUTPUT, then the files to pack; CONTAINER, then NAME=FILE pairs.
        create | replace) if ((position == 0)); then _restool_containers "$current"; else _restool_files "$current"; fi ;;
    esac
    return 0
}

complete -F _restool restool
