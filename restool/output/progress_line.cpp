#include "progress_line.h"

#include <cstdio>

#include "display_text.h"

namespace {

std::size_t shownWidth = 0;  // characters of the progress line on the screen; 0: none

}  // namespace

void clearProgressLine() {
    if (shownWidth == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth), "");
    std::fflush(stderr);
    shownWidth = 0;
}

void drawProgressLine(std::string_view line) {
    clearProgressLine();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    shownWidth = displayWidth(line);
}
