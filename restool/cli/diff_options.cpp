// `diff A B`: the entries added, removed and changed from A to B.
#include <memory>
#include <string>
#include <vector>

#include "command_registration.h"
#include "commands.h"
#include "shared_options.h"

namespace {

// Each vector option gets its values assigned as a whole, so two options bound to one vector would
// overwrite each other. Hence the second list, joined to the first at the run.
struct DiffLine {
    DiffOptions options;
    std::vector<std::string> named;  // NAMEs after A and B, besides -n NAME
};

}  // namespace

RegisteredCommand addDiffCommand(CLI::App& app) {
    const auto line = std::make_shared<DiffLine>();
    // A shorthand for the bindings below; the runner captures `line` itself, which keeps the
    // object behind this reference alive.
    DiffOptions& options = line->options;
    CLI::App* diff = app.add_subcommand("diff", "Entries added, removed and changed (by content) from A to B");
    diff->add_flag("--json", options.json, "One JSON document on standard output");
    diff->add_flag("-q,--quiet", options.quiet, "No table; only messages and the status");
    addSharedOption(*diff, options.allowShared);
    addSelectionOptions(*diff, options.names, options.exclusions);
    addFormatOption(*diff, options.format, "Read A and B as this format instead of detecting it: " + formatKeysText());
    diff->add_option("A", options.first, "The container (or volume index) compared from; - is standard input")
        ->required();
    diff->add_option("B", options.second, "The container (or volume index) compared to")->required();
    diff->add_option("NAME", line->named, "Entry names or shell patterns, compared on both sides, as -n NAME");
    return {diff, [line] {
                // `diff -n a A B c` leaves `a` in options.names and `c` in named; joined here they
                // give a, c. Running this twice would append the NAMEs again.
                line->options.names.insert(line->options.names.end(), line->named.begin(), line->named.end());
                return runDiff(line->options);
            }};
}
