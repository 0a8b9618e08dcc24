#include "messages.h"

#include <cstdio>

#include "display_text.h"
#include "progress.h"

namespace {

// `shown` is escaped already: it holds no control byte, no NUL.
void printMessageLine(const char* shown) {
    clearProgressLine();
    std::fputs(shown, stderr);
    std::fflush(stderr);
}

}  // namespace

void reportProblem(const std::string& file, const std::string& reason) {
    printMessageLine(("restool: " + escapeForDisplay(file) + ": " + escapeForDisplay(reason) + "\n").c_str());
}

void reportGeneralProblem(const std::string& text) {
    printMessageLine(("restool: " + escapeForDisplay(text) + "\n").c_str());
}

void reportOutOfMemory() { printMessageLine("restool: out of memory\n"); }
