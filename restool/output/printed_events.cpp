#include "printed_events.h"

#include <cstdio>

#include "display_text.h"
#include "progress_line.h"
#include "restool/program.h"
#include "standard_output.h"

namespace {

bool progressWanted = true;

// What was printed on standard output before a message reaches it first,
// so that the two read in order where they go to one file or pipe.
void beforeMessage() {
    flushStandardOutput();
    clearProgressLine();
}

// `shown` is escaped already: it holds no control byte, no NUL.
void printMessageLine(const char* shown) {
    beforeMessage();
    std::fputs(shown, stderr);
    std::fflush(stderr);
}

}  // namespace

PrintedEvents& printedEvents() {
    static PrintedEvents printer;
    return printer;
}

void turnOffProgress() { progressWanted = false; }

void PrintedEvents::message(restool::Severity, std::string_view file, std::string_view reason) {
    if (reason == "out of memory") {
        // Memory may be what ran out: nothing is allocated on this path.
        if (file.empty()) {
            if (!lastSaidOutOfMemory_) printMessageLine("restool: out of memory\n");
            lastSaidOutOfMemory_ = false;
            return;
        }
        char shown[4096];
        escapePathForDisplayInto(file, shown, sizeof shown);
        beforeMessage();
        std::fputs("restool: ", stderr);
        std::fputs(shown, stderr);
        std::fputs(": out of memory\n", stderr);
        std::fflush(stderr);
        lastSaidOutOfMemory_ = true;
        return;
    }
    const std::string shownReason = escapeForDisplay(std::string(reason));
    if (file.empty())
        printMessageLine(("restool: " + shownReason + "\n").c_str());
    else
        printMessageLine(("restool: " + escapePathForDisplay(std::string(file)) + ": " + shownReason + "\n").c_str());
    lastSaidOutOfMemory_ = false;
}

// Nothing is allocated: the line tells of a file already in place, and must
// be told even when memory has run out.
void PrintedEvents::told(std::string_view line) {
    beforeMessage();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    lastSaidOutOfMemory_ = false;
}

bool PrintedEvents::progress(const restool::ProgressStep& step) {
    const auto now = std::chrono::steady_clock::now();
    if (step.finished) {
        clearProgressLine();
        working_ = false;
        return true;
    }
    if (!working_) {
        working_ = true;
        start_ = now;
    }
    if (!progressWanted || !restool::standardErrorIsTerminal()) return true;
    if (now - start_ < std::chrono::seconds(1)) return true;
    std::string line = "restool: " + escapePathForDisplay(std::string(step.what)) + ": " + std::to_string(step.done) +
                       "/" + std::to_string(step.total) + " entries";
    // A line that wrapped could not be taken back with a carriage return:
    // it is cut to the terminal's width, less one column for the cursor.
    const std::size_t columns = restool::standardErrorColumns();
    if (columns > 1 && displayWidth(line) >= columns) line = std::string(displayPrefix(line, columns - 1));
    drawProgressLine(line);
    return true;
}

void tellCommandLineError(const std::string& shownLines) {
    beforeMessage();
    std::fputs(shownLines.c_str(), stderr);
}

void tellStandardOutputFailed() {
    if (const std::optional<std::string> reason = standardOutputFailureToTell())
        printedEvents().message(restool::Severity::Failed, "standard output", *reason);
}
