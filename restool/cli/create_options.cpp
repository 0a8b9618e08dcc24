// `create`: a container built from files.
#include <memory>

#include "command_line_parsing.h"
#include "command_registration.h"
#include "commands.h"
#include "file_arguments.h"
#include "shared_options.h"

// The parser stores references into `*options` and `switches`, not copies, so both must still
// exist when the command line is parsed. `switches` belongs to the caller; `*options` stays alive
// through the shared pointer the returned runner captures.
RegisteredCommand addCreateCommand(CLI::App& app, RunSwitches& switches) {
    const auto options = std::make_shared<CreateOptions>();
    CLI::App* create =
        app.add_subcommand("create", "Build a container from files, packing each entry when that is smaller");
    addFormatOption(*create, options->format,
                    "Format of OUTPUT: " + formatKeysText() +
                        " (default: that of --like ORIGINAL, else vol for vol.cnf, arc for *.arc, else res)");
    create->add_flag("--store", options->storeOnly, "Store every entry as it stands, packing none");
    // `transform` hands the validator the text before it is converted to a number. With capAtMost
    // false, a value outside the range is refused, not adjusted: 7 and 65536 both end the parse.
    create->add_option("--entry-size", options->entrySize, "Bytes per entry of a volume index (at least 8; default 8)")
        ->transform(wholeNumber(8, 65535, false));
    create->add_option("--from-dir", options->fromDirectory,
                       "Put in every file of DIR; for a volume index, each folder of DIR becomes a resource file "
                       "of its name holding that folder's files");
    create->add_option("--like", options->like,
                       "Mirror ORIGINAL's layout: its entry order (other files after, by name), which entries "
                       "it stores as they stand, a volume index's entry size");
    create->add_flag("-f,--force", options->force, "Replace OUTPUT when it exists");
    create->add_flag("-q,--quiet", options->quiet, "No line per file written; only messages and the status");
    create->add_flag("--json", options->json, "What was written as one JSON document on standard output");
    addJobsOption(*create, options->jobs, kPackingJobsHelp);
    addProgressOption(*create, switches.noProgress);
    // Positionals fill in the order they are added, so in `create out.res a b` the first word is
    // OUTPUT and the others are FILEs. FILE is not required: an empty list reaches runCreate.
    create->add_option("OUTPUT", options->output, "The container to write")->required();
    create->add_option("FILE", options->files,
                       "Files to put in, each under its file name (for a volume index: the names to list)");
    // Runs after the parse, when `files` has its values. Only FILE arguments are expanded; OUTPUT
    // and the directory are used as typed.
    return {create, [options] {
                expandFileArguments(options->files);
                return runCreate(*options);
            }};
}
