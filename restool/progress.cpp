#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

std::size_t shownWidth = 0;  // characters of the progress line on the screen; 0: none

}  // namespace

void clearProgressLine() {
    if (shownWidth == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownWidth), "");
    std::fflush(stderr);
    shownWidth = 0;
}

Progress::Progress(std::string what, std::size_t total)
    : what_(std::move(what)), total_(total), enabled_(isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

Progress::~Progress() { clearProgressLine(); }

void Progress::update(std::size_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(100))
        return;
    lastShown_ = now;
    const std::string line =
        "restool: " + what_ + ": " + std::to_string(done) + "/" + std::to_string(total_) + " entries";
    clearProgressLine();
    std::fprintf(stderr, "%s", line.c_str());
    std::fflush(stderr);
    shownWidth = line.size();
}
