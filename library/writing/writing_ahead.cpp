#include "writing_ahead.h"

bool WritingAhead::begin() {
    const std::lock_guard lock(mutex_);
    if (stopped_) return false;
    ++inFlight_;
    return true;
}

void WritingAhead::end() {
    {
        const std::lock_guard lock(mutex_);
        --inFlight_;
    }
    idle_.notify_all();
}

void WritingAhead::stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    idle_.wait(lock, [&] { return inFlight_ == 0; });
}
