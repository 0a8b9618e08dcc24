// `extract` and `cat`: the selected entries of a container (and of the
// resource files a volume index lists) written as files by the library
// (restool/extraction.h), each file's line printed as it is put in place,
// or the entries' bytes written to standard output, one after another.
#include <optional>
#include <span>
#include <string_view>

#include "commands.h"
#include "output/extract_report.h"
#include "printed_events.h"
#include "restool/extraction.h"
#include "standard_output.h"

namespace {

restool::ExtractionOptions extractionOptions(const ExtractOptions& options) {
    restool::ExtractionOptions extraction;
    extraction.names = options.names;
    extraction.exclusions = options.exclusions;
    extraction.format = options.format;
    extraction.directory = options.directory;
    extraction.force = options.force;
    extraction.keepDamaged = options.keepDamaged;
    extraction.jobs = options.jobs;
    extraction.allowShared = options.allowShared;
    extraction.flat = options.flat;
    if (!options.json && !options.quiet) extraction.written = printExtractedFile;
    return extraction;
}

// An entry's bytes on standard output, pushed out before the next one; a
// write that fails is told once, as "standard output: cannot write: REASON".
restool::Result<void> writeToStandardOutput(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (writeStandardOutput(text) && flushStandardOutput()) return {};
    return restool::Problem{
        restool::ProblemKind::System, "standard output", standardOutputFailureToTell().value_or(std::string()), 0, {}};
}

}  // namespace

int runExtract(const ExtractOptions& options) {
    restool::Events& events = printedEvents();
    const restool::ExtractionOptions extraction = extractionOptions(options);
    const restool::Result<restool::ExtractionOutcome> done =
        options.toStandardOutput ? restool::extractTo(options.file, writeToStandardOutput, extraction, events)
                                 : restool::extract(options.file, extraction, events);
    if (!done) {
        // What stopped the run as a whole: "restool: out of memory" and the like.
        events.message(restool::Severity::Unusable, done.problem().file, done.problem().message);
        return 2;
    }
    if (options.json) printExtractionDocument(*done);
    return done->status;
}
