// The status a call of the library collects on its way, and the messages it
// hands to the caller's Events as they arise. Every part of the library
// tells of a problem through its Reporter, which passes the message on and
// raises the status in one call.
#pragma once

#include <string>

#include "restool/events.h"

// 0 all went well; 1 some entries failed (bad checksum, data missing, could
// not write); 2 a wrong request or a container that could not be read.
enum class ExitStatus { Success = 0, EntriesFailed = 1, Unusable = 2 };

class Reporter {
public:
    // Messages go to `events`, which must outlive the reporter.
    explicit Reporter(restool::Events& events) : events_(&events) {}

    // Something the run works around; the status stays.
    void note(const std::string& file, const std::string& reason);
    // An entry, a file written or the output failed: status 1.
    void failed(const std::string& file, const std::string& reason);
    // A container or a request that cannot be used at all: status 2.
    void unusable(const std::string& file, const std::string& reason);
    // "FILE: out of memory" without allocating: status 2.
    void outOfMemory(const std::string& file);
    // "out of memory" about no file: status 2.
    void outOfMemory();
    // A failure that nothing else caught, about no one file: status 2.
    void uncaught(const std::string& what);
    // A line of the run's own account (what create and replace wrote),
    // escaped already; the status stays.
    void told(const std::string& shownLine);
    // A line of advice after a message (it holds nothing from the command
    // line or a file); the status stays.
    void hint(const std::string& line);

    restool::Events& events() const { return *events_; }

    // Raises the status without a message: for what was said elsewhere.
    void raise(ExitStatus status) {
        if (static_cast<int>(status) > static_cast<int>(status_)) status_ = status;
    }
    int status() const { return static_cast<int>(status_); }

private:
    restool::Events* events_;
    ExitStatus status_ = ExitStatus::Success;
};
