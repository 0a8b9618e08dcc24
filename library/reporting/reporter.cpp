/*
 * Hands each message to the caller's Events first and raises the status after it; since the status
 * only climbs, a failed entry told after an unusable container leaves it at 2.
 */
#include "reporter.h"

void Reporter::note(const std::string& file, const std::string& reason) {
    events_->message(restool::Severity::Note, file, reason);
}

void Reporter::failed(const std::string& file, const std::string& reason) {
    events_->message(restool::Severity::Failed, file, reason);
    raise(ExitStatus::EntriesFailed);
}

void Reporter::unusable(const std::string& file, const std::string& reason) {
    events_->message(restool::Severity::Unusable, file, reason);
    raise(ExitStatus::Unusable);
}

void Reporter::outOfMemory(const std::string& file) {
    // string_view of a literal: nothing is allocated on the way.
    events_->message(restool::Severity::Unusable, file, "out of memory");
    raise(ExitStatus::Unusable);
}

void Reporter::outOfMemory() {
    events_->message(restool::Severity::Unusable, {}, "out of memory");
    raise(ExitStatus::Unusable);
}

void Reporter::uncaught(const std::string& what) {
    events_->message(restool::Severity::Unusable, {}, what);
    raise(ExitStatus::Unusable);
}

void Reporter::told(const std::string& shownLine) {
    // A view into shownLine, so Events gets text that lasts only as long as the caller's string;
    // one newline is cut from its end, and a line ending in two keeps the first.
    std::string_view line = shownLine;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    events_->told(line);
}

void Reporter::hint(const std::string& line) { events_->told(line); }
