#include "messages.h"

#include <cstdio>

#include "display_text.h"
#include "progress.h"
#include "standard_output.h"

namespace {

bool lastSaidOutOfMemory = false;  // the last message was "FILE: out of memory"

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

void printProblem(const std::string& file, const std::string& reason) {
    printMessageLine(("restool: " + escapePathForDisplay(file) + ": " + escapeForDisplay(reason) + "\n").c_str());
    lastSaidOutOfMemory = false;
}

}  // namespace

void Reporter::note(const std::string& file, const std::string& reason) { printProblem(file, reason); }

void Reporter::failed(const std::string& file, const std::string& reason) {
    printProblem(file, reason);
    raise(ExitStatus::EntriesFailed);
}

void Reporter::unusable(const std::string& file, const std::string& reason) {
    printProblem(file, reason);
    raise(ExitStatus::Unusable);
}

void Reporter::outOfMemory(const std::string& file) {
    char shown[4096];
    escapePathForDisplayInto(file, shown, sizeof shown);
    beforeMessage();
    std::fputs("restool: ", stderr);
    std::fputs(shown, stderr);
    std::fputs(": out of memory\n", stderr);
    std::fflush(stderr);
    lastSaidOutOfMemory = true;
    raise(ExitStatus::Unusable);
}

void Reporter::outOfMemory() {
    // After outOfMemory("a.res") this prints nothing, but the status still becomes 2. The flag is
    // then cleared, so a second call in a row does print.
    if (!lastSaidOutOfMemory) printMessageLine("restool: out of memory\n");
    lastSaidOutOfMemory = false;
    raise(ExitStatus::Unusable);
}

void Reporter::uncaught(const std::string& what) {
    printMessageLine(("restool: " + escapeForDisplay(what) + "\n").c_str());
    lastSaidOutOfMemory = false;
    raise(ExitStatus::Unusable);
}

void Reporter::told(const std::string& shownLine) {
    printMessageLine(shownLine.c_str());
    lastSaidOutOfMemory = false;
}

void Reporter::hint(const std::string& line) { told(line + "\n"); }

void Reporter::commandLineError(const std::string& shownLines) {
    beforeMessage();
    std::fputs(shownLines.c_str(), stderr);
    raise(ExitStatus::Unusable);
}

void Reporter::standardOutputFailed() {
    // The status is raised even when there is no reason left to tell.
    if (const std::optional<std::string> reason = standardOutputFailureToTell()) printProblem("standard output", *reason);
    raise(ExitStatus::EntriesFailed);
}
