#include "inventory_inspection.h"

#include <cstdio>
#include <cstdlib>

#include "inventory_output.h"
#include "printed_events.h"
#include "restool/inspection.h"

namespace {

// The file was shortened while it was read: what was decoded may not have
// been its data, and the run ends at once, status 2, with nothing more
// printed (what standard output holds unwritten is dropped), as a mapped
// input that faults where it is touched ends it.
[[noreturn]] void endForShortenedInput(const restool::Problem& problem) {
    std::fputs(("restool: " + problem.message + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(2);
}

}  // namespace

int runInspection(const InventoryOptions& options, bool decode, const char* command) {
    restool::InspectionOptions inspection;
    inspection.files = options.files;
    inspection.format = options.format;
    inspection.names = options.names;
    inspection.exclusions = options.exclusions;
    inspection.decode = decode;
    inspection.test.jobs = options.jobs;
    inspection.test.allowShared = options.allowShared;
    InventoryOutput output(options.json, options.quiet, decode);
    const restool::Result<restool::InspectionOutcome> run =
        restool::inspect(inspection, printedEvents(), [&](const restool::InspectedFile& file) { output.show(file); });
    if (!run) {
        if (run.problem().kind == restool::ProblemKind::Damaged) endForShortenedInput(run.problem());
        printedEvents().message(restool::Severity::Unusable, run.problem().file, run.problem().message);
        return 2;
    }
    output.finish(command, run->status);
    return run->status;
}
