# fish completion for restool: its commands, each command's options, and for
# their values the kind of file they take (containers by their names'
# endings, folders, formats). Installed as
# share/fish/vendor_completions.d/restool.fish.

set -l commands list l ls test t extract x cat create replace diff help

function __restool_containers
    set -l token (commandline -ct)
    for file in $token*
        if test -d $file
            echo $file/
        else if string match -qir '(\.res|\.arc|(^|/)vol\.cnf)$' -- $file
            echo $file
        end
    end
end

complete -c restool -f
complete -c restool -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Show the version'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a 'list l ls' -d 'One row per entry'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a 'test t' -d 'Decode and check every entry'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a 'extract x' -d 'Write entries as files'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a cat -d "The entries' bytes on standard output"
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a create -d 'Build a container from files'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a replace -d 'Repack with entries replaced, added, removed'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a diff -d 'What changed from A to B'
complete -c restool -n "not __fish_seen_subcommand_from $commands" -a help -d 'The help of a command'
complete -c restool -n '__fish_seen_subcommand_from help' -a "$commands"

# Containers as positionals, but for the files create and replace take.
complete -c restool -n '__fish_seen_subcommand_from list l ls test t extract x cat diff' -a '(__restool_containers)'
complete -c restool -n '__fish_seen_subcommand_from create replace' -F

set -l all list l ls test t extract x cat create replace diff
set -l quiet list l ls test t extract x create replace diff
complete -c restool -n "__fish_seen_subcommand_from $all" -s h -l help -d 'Show the help'
complete -c restool -n "__fish_seen_subcommand_from $quiet" -s q -l quiet -d 'Only messages and the status'
complete -c restool -n "__fish_seen_subcommand_from $all" -l format -x -a 'res arc vol' -d 'Read as this format'
complete -c restool -n '__fish_seen_subcommand_from list l ls test t extract x create replace diff' -l json -d 'One JSON document'
complete -c restool -n '__fish_seen_subcommand_from test t extract x cat create replace' -s j -l jobs -x -d 'Threads'
complete -c restool -n '__fish_seen_subcommand_from test t extract x create replace' -l no-progress -d 'No progress line'
complete -c restool -n '__fish_seen_subcommand_from test t extract x cat diff' -l allow-shared -d 'Decode entries that share data'
complete -c restool -n '__fish_seen_subcommand_from list l ls test t extract x cat diff' -l exclude -x -d 'Leave out matching entries'
complete -c restool -n '__fish_seen_subcommand_from list l ls test t extract x cat diff' -s n -l name -x -d 'Only the matching entries'
complete -c restool -n '__fish_seen_subcommand_from extract x cat' -l keep-damaged -d 'Write what decodes of a damaged entry'
complete -c restool -n '__fish_seen_subcommand_from extract x' -s d -l directory -x -a '(__fish_complete_directories)' -d 'Where to write'
complete -c restool -n '__fish_seen_subcommand_from extract x create replace' -s f -l force -d 'Overwrite'
complete -c restool -n '__fish_seen_subcommand_from extract x' -l stdout -d 'Bytes to standard output'
complete -c restool -n '__fish_seen_subcommand_from extract x' -l flat -d 'A volume set in one folder'
complete -c restool -n '__fish_seen_subcommand_from create replace' -l store -d 'Pack no entry'
complete -c restool -n '__fish_seen_subcommand_from create' -l entry-size -x -d 'Bytes per volume index entry'
complete -c restool -n '__fish_seen_subcommand_from create replace' -l from-dir -x -a '(__fish_complete_directories)' -d 'The files of this folder'
complete -c restool -n '__fish_seen_subcommand_from create' -l like -x -a '(__restool_containers)' -d "Mirror this container's layout"
complete -c restool -n '__fish_seen_subcommand_from replace' -l add -r -F -d 'Add this file'
complete -c restool -n '__fish_seen_subcommand_from replace' -l remove -x -d 'Remove this entry'
complete -c restool -n '__fish_seen_subcommand_from replace' -l update -r -F -d "Replace or add the entry of this file's name"
complete -c restool -n '__fish_seen_subcommand_from replace' -l into -x -a '(__restool_containers)' -d 'The listed file that takes new entries'
complete -c restool -n '__fish_seen_subcommand_from replace' -s o -l output -r -F -d 'Write the new container here'
complete -c restool -n '__fish_seen_subcommand_from replace' -l pack -d 'Pack a plain volume index'
complete -c restool -n '__fish_seen_subcommand_from replace' -l backup -d 'Keep the old content as NAME~'
complete -c restool -n '__fish_seen_subcommand_from replace' -s S -l suffix -x -d 'The backup suffix instead of ~'
