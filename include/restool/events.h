// What a long call of the library tells its caller while it runs: the
// messages restool prints on standard error, in the order they arise, and
// its progress, through which the caller can also cancel it. The library
// prints nothing itself; a caller that wants nothing of it passes no Events
// (or this class as it is, which ignores everything).
//
// The calls come on the thread that made the library call, never from a
// worker thread, one at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "restool/export.h"

namespace restool {

// How much a message weighs on the outcome of a run: the exit status restool
// gives is the highest of the run's messages (0, 1, 2).
enum class Severity {
    Note,      // something the call worked around; the outcome stays
    Failed,    // an entry, or a file written, failed: status 1
    Unusable,  // a container or a request that cannot be used at all: status 2
};

struct ProgressStep {
    std::string_view what;    // "testing FILE", "extracting FILE", "packing FILE", ...
    std::uint64_t done = 0;   // items finished
    std::uint64_t total = 0;  // items in all
    bool finished = false;    // the work is over (`done` may be short of `total` when it stopped)
};

class RESTOOL_API Events {
public:
    virtual ~Events();

    // A message about `file` (restool prints "restool: FILE: REASON"); `file`
    // may be empty for one about no file.
    virtual void message(Severity severity, std::string_view file, std::string_view reason);
    // A line of advice that follows a message, as restool prints it on
    // standard error, without its newline (after a file of no known format:
    // "Try --format res, arc or vol to read it as one of them."). What a
    // call wrote is in its outcome, not told here.
    virtual void told(std::string_view line);
    // Called as work goes on; returning false cancels the call, which then
    // gives the Cancelled problem after putting back what it had begun (no
    // half-written file is left).
    virtual bool progress(const ProgressStep& step);
};

}  // namespace restool
