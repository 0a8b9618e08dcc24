// `diff A B`: the two sides compared by the library (restool/comparison.h),
// the changes shown as a table or one JSON document on standard output; the
// messages (a side that cannot be read, an entry that does not decode, a
// name that matches nothing) are printed as they arise.
#include <nlohmann/json.hpp>

#include "commands.h"
#include "difference_report.h"
#include "printed_events.h"
#include "restool/comparison.h"
#include "standard_output.h"

int runDiff(const DiffOptions& options) {
    restool::CompareOptions compareOptions;
    compareOptions.format = options.format;
    compareOptions.names = options.names;
    compareOptions.exclusions = options.exclusions;
    compareOptions.allowShared = options.allowShared;
    const restool::Result<restool::Comparison> compared =
        restool::compare(options.first, options.second, compareOptions, printedEvents());
    if (!compared) {
        const restool::Problem& problem = compared.problem();
        printedEvents().message(restool::Severity::Unusable, problem.file, problem.message);
        return 2;
    }
    if (options.json) {
        const nlohmann::json document = differenceJson(options.first, options.second, *compared);
        writeStandardOutput(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } else if (!options.quiet && !compared->changes.empty()) {
        writeStandardOutput(differenceTable(options.first, options.second, *compared));
    }
    return compared->status;
}
