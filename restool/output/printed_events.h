// What restool prints of a run on standard error: each message as
// "restool: FILE: REASON" (escaped for display, display_text.h), the run's
// own lines, and a progress line shown only when standard error is a
// terminal, the work has lasted more than a second, and it is not turned
// off. Whatever else is printed, on standard output or standard error,
// clears the progress line first (progress_line.h), so it never runs into
// another line.
#pragma once

#include <chrono>
#include <string>

#include "restool/events.h"

class PrintedEvents : public restool::Events {
public:
    void message(restool::Severity severity, std::string_view file, std::string_view reason) override;
    void told(std::string_view line) override;
    bool progress(const restool::ProgressStep& step) override;

private:
    bool lastSaidOutOfMemory_ = false;  // the last message was "FILE: out of memory"
    bool working_ = false;              // a piece of work is under way
    std::chrono::steady_clock::time_point start_;
};

// The printer of the run: the Events every command hands the library.
PrintedEvents& printedEvents();

// No progress line for the rest of the run (--no-progress).
void turnOffProgress();

// The option parser's own lines, escaped already: printed as they are
// (the caller gives the run's status, 2).
void tellCommandLineError(const std::string& shownLines);

// Standard output could not be written (standard_output.h): "restool:
// standard output: cannot write: REASON", said once a run, by whoever finds
// it first (the caller gives the run's status, 1).
void tellStandardOutputFailed();
