// What every long call of the bindings does around the library's call:
// the interpreter's signal handlers kept and put back, the GIL let go for
// the call, the messages recorded, a callback's exception raised once the
// call returns.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python_events.h"
#include "signal_dispositions.h"

namespace restool_python {

template <typename T>
struct CallOutcome {
    T result;
    std::vector<RecordedMessage> messages;
    std::vector<std::string> told;
};

// Runs `call(events)` without the GIL; raises what a callback raised.
// `progress`: None, or a callable taking a ProgressStep.
template <typename Call>
auto callWithEvents(const pybind11::object& progress, Call&& call)
    -> CallOutcome<decltype(call(std::declval<PythonEvents&>()))> {
    using Result = decltype(call(std::declval<PythonEvents&>()));
    const SignalDispositions signals;
    PythonEvents events(progress, signals);
    std::optional<Result> result;
    {
        pybind11::gil_scoped_release nogil;
        result.emplace(call(events));
    }
    signals.putBack();
    events.raisePending();
    return CallOutcome<Result>{std::move(*result), std::move(events.messages), std::move(events.toldLines)};
}

}  // namespace restool_python
