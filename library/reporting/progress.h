// The progress of one piece of work, handed to the caller's Events: at most
// ten times a second, and a last step when the work is over.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "restool/events.h"

class Progress {
public:
    Progress(std::string what, std::size_t total, restool::Events& events);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of the total items are finished. False when the caller asks
    // for the work to stop.
    bool update(std::size_t done);

private:
    restool::Events* events_;
    std::string what_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool told_ = false;  // a step was handed on
    std::chrono::steady_clock::time_point lastTold_;
};
