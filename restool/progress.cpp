#include "progress.h"

#include <cstdio>

#include "display_text.h"
#include "platform/terminal.h"

namespace {

bool progressWanted = true;
std::size_t shownWidth = 0;  // characters of the progress line on the screen; 0: none

}  // namespace

void turnOffProgress() { progressWanted = false; }

void clearProgressLine() {
    if (shownWidth == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth), "");
    std::fflush(stderr);
    shownWidth = 0;
}

Progress::Progress(std::string what, std::size_t total)
    : what_(escapePathForDisplay(what)), total_(total), enabled_(progressWanted && platform::standardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

Progress::~Progress() { clearProgressLine(); }

void Progress::update(std::size_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(100))
        return;
    lastShown_ = now;
    std::string line = "restool: " + what_ + ": " + std::to_string(done) + "/" + std::to_string(total_) + " entries";
    // A line that wrapped could not be taken back with a carriage return:
    // it is cut to the terminal's width, less one column for the cursor.
    const std::size_t columns = platform::standardErrorColumns();
    if (columns > 1 && displayWidth(line) >= columns) line = std::string(displayPrefix(line, columns - 1));
    clearProgressLine();
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shownWidth = displayWidth(line);
}
