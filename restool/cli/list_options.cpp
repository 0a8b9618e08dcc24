// `list` (l, ls): one row per entry of each FILE.
#include <memory>

#include "command_registration.h"
#include "commands.h"
#include "file_arguments.h"
#include "shared_options.h"

// The runner's shared pointer keeps alive the options that the parser's bindings refer to.
RegisteredCommand addListCommand(CLI::App& app) {
    const auto options = std::make_shared<InventoryOptions>();
    CLI::App* list = app.add_subcommand("list", "One row per entry: size, stored size, method, offset, name");
    list->add_flag("--json", options->json, "One JSON document on standard output");
    list->add_flag("-q,--quiet", options->quiet, "No table; only messages and the status");
    addSelectionOptions(*list, options->names, options->exclusions);
    addFormatOption(*list, options->format);
    // Bound to a vector, so it takes one or more words; the parser refuses a line with none before
    // the runner is reached.
    list->add_option("FILE", options->files, "Containers; - is standard input")->required();
    list->alias("l");
    list->alias("ls");
    return {list, [options] {
                // Has to come before runList, which then sees the resulting paths in place of the
                // arguments as typed.
                expandFileArguments(options->files);
                return runList(*options);
            }};
}
