/*
 * Spaces steps by a steady clock, and the destructor sends the last count stored, if any step went
 * out.
 */
#include "progress.h"

#include "reporter.h"

Progress::Progress(std::string what, std::size_t total, restool::Events& events)
    : events_(&events), what_(std::move(what)), total_(total), lastTold_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (told_) events_->progress({what_, done_, total_, true});
}

bool Progress::update(std::size_t done) {
    done_ = done;
    const auto now = std::chrono::steady_clock::now();
    // A skipped step returns true, so a request to stop is heard only when a step is handed on.
    if (told_ && now - lastTold_ < std::chrono::milliseconds(100)) return true;
    lastTold_ = now;
    told_ = true;
    return events_->progress({what_, done, total_, false});
}
