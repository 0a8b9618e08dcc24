// The library's Events for a call made from Python: messages and told lines
// recorded for the outcome, progress handed to a Python callable (which may
// cancel by returning False), pending signals (Ctrl-C) taken as a cancel.
// The library calls it on the thread that made the call, which has let go
// of the GIL for the call: each callback takes the GIL for its time.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "restool/events.h"
#include "signal_dispositions.h"

namespace restool_python {

struct RecordedMessage {
    restool::Severity severity = restool::Severity::Note;
    std::string file;
    std::string reason;
};

struct RecordedProgress {
    std::string what;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool finished = false;
};

class PythonEvents : public restool::Events {
public:
    // `progress`: None, or a callable taking a ProgressStep. `signals`: the
    // handlers to put back in each callback.
    PythonEvents(pybind11::object progress, const SignalDispositions& signals);

    void message(restool::Severity severity, std::string_view file, std::string_view reason) override;
    void told(std::string_view line) override;
    bool progress(const restool::ProgressStep& step) override;

    // With the GIL held, once the call has returned: raises what a
    // callback raised (or the KeyboardInterrupt of a pending Ctrl-C).
    void raisePending();
    bool hasPending() const { return pending_.has_value(); }

    std::vector<RecordedMessage> messages;
    std::vector<std::string> toldLines;

private:
    pybind11::object callback_;
    const SignalDispositions& signals_;
    std::optional<pybind11::error_already_set> pending_;
};

// "note", "failed", "unusable".
const char* severityName(restool::Severity severity);

}  // namespace restool_python
