#include "messages.h"

#include <cstdio>

#include "display_text.h"
#include "progress.h"

namespace {

bool lastSaidOutOfMemory = false;  // the last message was "FILE: out of memory"

// `shown` is escaped already: it holds no control byte, no NUL.
void printMessageLine(const char* shown) {
    clearProgressLine();
    std::fputs(shown, stderr);
    std::fflush(stderr);
}

}  // namespace

void reportProblem(const std::string& file, const std::string& reason) {
    printMessageLine(("restool: " + escapeForDisplay(file) + ": " + escapeForDisplay(reason) + "\n").c_str());
    lastSaidOutOfMemory = false;
}

void reportGeneralProblem(const std::string& text) {
    printMessageLine(("restool: " + escapeForDisplay(text) + "\n").c_str());
    lastSaidOutOfMemory = false;
}

void reportOutOfMemory() {
    if (!lastSaidOutOfMemory) printMessageLine("restool: out of memory\n");
    lastSaidOutOfMemory = false;
}

void reportOutOfMemory(const std::string& file) {
    char shown[4096];
    escapeForDisplayInto(file, shown, sizeof shown);
    clearProgressLine();
    std::fputs("restool: ", stderr);
    std::fputs(shown, stderr);
    std::fputs(": out of memory\n", stderr);
    std::fflush(stderr);
    lastSaidOutOfMemory = true;
}
