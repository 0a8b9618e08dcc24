// A progress line on standard error, shown only when standard error is a
// terminal, the work has lasted more than a second, and it is not turned
// off. Whatever else is printed, on standard output or standard error,
// clears it first (clearProgressLine), so it never runs into another line.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class Progress {
public:
    Progress(std::string what, std::size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of the total items are finished.
    void update(std::size_t done);

private:
    std::string what_;  // escaped for display
    std::size_t total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
};

// No progress line for the rest of the run (--no-progress).
void turnOffProgress();

// Blanks a progress line that is on the screen and puts the cursor at the
// start of that line, so that a message can take its place.
void clearProgressLine();
