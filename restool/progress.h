// A progress line on standard error, shown only when standard error is a
// terminal and the work has lasted more than a second.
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
    std::string what_;
    std::size_t total_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
};

// Blanks a progress line that is on the screen, so that a message can take
// its place.
void clearProgressLine();
