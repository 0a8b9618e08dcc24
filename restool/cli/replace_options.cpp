// `replace`: a container repacked with entries replaced, added or removed.
#include <memory>
#include <string>

#include "command_registration.h"
#include "commands.h"
#include "file_arguments.h"
#include "shared_options.h"

// As with the other commands, the parser writes through references into `*options`, which the
// returned runner keeps alive. The -S callback below relies on that too.
RegisteredCommand addReplaceCommand(CLI::App& app, RunSwitches& switches) {
    const auto options = std::make_shared<ReplaceOptions>();
    CLI::App* replace = app.add_subcommand(
        "replace", "Repack a container with entries replaced, added or removed; the others keep their stored bytes");
    // One value each time an option is given, so that a NAME=FILE after
    // one is not taken for its value.
    replace
        ->add_option("--add", options->additions, "Add FILE as an entry named after its file name (once for each FILE)")
        ->allow_extra_args(false);
    // In `replace c.res --remove a b=c.bin`, the removal takes `a` alone and `b=c.bin` goes to
    // NAME=FILE. Without the limit, the vector option would take both words.
    replace->add_option("--remove", options->removals, "Remove the entry NAME (once for each NAME)")
        ->allow_extra_args(false);
    replace
        ->add_option("--update", options->updates,
                     "Replace the entry named as FILE, in any letter case, or add FILE when there is none "
                     "(once for each FILE)")
        ->allow_extra_args(false);
    replace->add_option("--from-dir", options->fromDirectory,
                        "Every file of DIR replaces the entry of its name, in any letter case; through a volume "
                        "index, the files of DIR/RESFILE/ replace entries of that listed file");
    replace->add_option("--into", options->into,
                        "Through a volume index: the listed resource file that takes new entries");
    replace->add_option("-o,--output", options->output, "Write the new container here instead of over CONTAINER");
    replace->add_flag("--store", options->storeOnly, "Store new entries as they stand, packing none");
    // `excludes` looks its option up by name at once and throws when it is not there, so --store
    // has to be added before this line. Giving both flags is then refused during the parse.
    replace->add_flag("--pack", options->pack, "Pack a volume index that is plain (when that is smaller)")
        ->excludes("--store");
    replace->add_flag("-f,--force", options->force, "Replace OUTPUT when it exists, or a read-only container");
    replace->add_flag("--backup", options->backup, "Keep the old content of each file replaced as NAME~");
    // The callback captures the options object through this reference, not the shared pointer, so
    // it is valid only while the runner holds the object.
    ReplaceOptions& backup = *options;
    replace
        ->add_option_function<std::string>(
            "-S,--suffix",
            [&backup](const std::string& suffix) {
                // A suffix alone is enough: `-S .bak` sets both fields. When --backup is not
                // given, the parser leaves its field untouched, so the true set here stays.
                backup.backup = true;
                backup.backupSuffix = suffix;
            },
            "The backup's suffix instead of ~ (implies --backup)")
        ->type_name("SUFFIX");
    replace->add_flag("-q,--quiet", options->quiet, "No line per file written; only messages and the status");
    replace->add_flag("--json", options->json, "What was written as one JSON document on standard output");
    addJobsOption(*replace, options->jobs, kPackingJobsHelp);
    addProgressOption(*replace, switches.noProgress);
    addFormatOption(*replace, options->format);
    replace->add_option("CONTAINER", options->container, "The container (or volume index) to repack")->required();
    // Kept as typed, NAME and FILE still in one string; this function does not split them.
    replace->add_option("NAME=FILE", options->replacements, "Replace the entry NAME with the bytes of FILE");
    return {replace, [options] {
                // Only the lists made up purely of file paths are expanded. Removals are entry
                // names and replacements are NAME=FILE pairs, so both go to runReplace unchanged.
                // One --add value that matches several files becomes several additions.
                expandFileArguments(options->additions);
                expandFileArguments(options->updates);
                return runReplace(*options);
            }};
}
