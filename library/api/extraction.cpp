#include "restool/extraction.h"

#include <exception>
#include <new>

#include "entry_extraction.h"
#include "input_file.h"
#include "safe_file_writer.h"

namespace restool {

namespace {

// Nothing thrown inside leaves the call: a stop asked for, memory that ran
// out outside any one container (told of no file, as restool says it), or
// anything else become its problem, with no temporary file left behind.
Result<ExtractionOutcome> run(const std::string& path, const ExtractionOptions& options, const ByteSink* sink,
                              Events& events) {
    try {
        return runExtraction(path, options, sink, events);
    } catch (const ExtractionCancelled&) {
        return Problem{ProblemKind::Cancelled, path, "cancelled", 0, {}};
    } catch (const ::InputShortened&) {
        removeTemporaryFileNow();
        return Problem{ProblemKind::Damaged, path, kInputShortened, 0, {}};
    } catch (const std::bad_alloc&) {
        removeTemporaryFileNow();
        return Problem{ProblemKind::OutOfMemory, {}, "out of memory", 0, {}};
    } catch (const std::exception& error) {
        removeTemporaryFileNow();
        try {
            return Problem{ProblemKind::System, {}, error.what(), 0, {}};
        } catch (const std::bad_alloc&) {
            return Problem{ProblemKind::OutOfMemory, {}, "out of memory", 0, {}};
        }
    }
}

}  // namespace

Result<ExtractionOutcome> extract(const std::string& path, const ExtractionOptions& options, Events& events) {
    return run(path, options, nullptr, events);
}

Result<ExtractionOutcome> extractTo(const std::string& path, const ByteSink& sink, const ExtractionOptions& options,
                                    Events& events) {
    return run(path, options, &sink, events);
}

}  // namespace restool
