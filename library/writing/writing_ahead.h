// Files written ahead of their turn on the workers of extract, until a
// write fails for want of descriptors or room: from then on none is, so
// that the entry that failed is written again with what a run on one
// thread has, and every later one at its own turn.
#pragma once

#include <condition_variable>
#include <mutex>

class WritingAhead {
public:
    // On a worker: false once writing ahead has stopped; else the worker
    // counts as writing ahead until end().
    bool begin();
    void end();
    // On the calling thread: no file is written ahead from now on; returns
    // once no worker is writing one, so that what they wrote ahead may be
    // looked at (and removed).
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int inFlight_ = 0;  // workers writing a file ahead now
    bool stopped_ = false;
};
