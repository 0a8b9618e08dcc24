/*
 * Passes output on to restool/program.h, clearing the progress line before a write and remembering
 * whether a failure was told.
 */
#include "standard_output.h"

#include "progress_line.h"
#include "restool/program.h"

namespace {

bool reported = false;  // the failure was told

}  // namespace

bool writeStandardOutput(std::string_view bytes) {
    if (!bytes.empty() && restool::standardOutputWritable()) clearProgressLine();
    return restool::writeToStandardOutput(bytes);
}

bool flushStandardOutput() { return restool::flushStandardOutputNow(); }

std::optional<std::string> standardOutputFailureToTell() {
    if (reported) return std::nullopt;
    std::string failure = restool::standardOutputFailure();
    if (failure.empty()) return std::nullopt;
    // Set only once a failure is found, so asking earlier does not use up the one telling.
    reported = true;
    return failure;
}

bool finishStandardOutput() { return restool::closeStandardOutputAtEnd(); }
