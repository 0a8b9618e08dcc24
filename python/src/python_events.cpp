/*
 * Records what the library reports during a call and passes its progress to a Python callable.
 * Messages and told lines pile up in plain vectors. An exception raised in a progress step is
 * parked in pending_ while the library is told to stop, and raisePending throws it once the call
 * has returned. The file also registers the Python classes for messages and progress steps.
 */
#include "python_events.h"

#include "bindings.h"
#include "names.h"

namespace py = pybind11;

namespace restool_python {

const char* severityName(restool::Severity severity) {
    switch (severity) {
    case restool::Severity::Note: return "note";
    case restool::Severity::Failed: return "failed";
    case restool::Severity::Unusable: return "unusable";
    }
    return "note";
}

// The signal handlers are kept by reference, so that object must outlive this one.
PythonEvents::PythonEvents(py::object progress, const SignalDispositions& signals)
    : callback_(std::move(progress)), signals_(signals) {}

// Copies both views, which need not outlive the call, and touches no Python object.
void PythonEvents::message(restool::Severity severity, std::string_view file, std::string_view reason) {
    messages.push_back(RecordedMessage{severity, std::string(file), std::string(reason)});
}

void PythonEvents::told(std::string_view line) { toldLines.emplace_back(line); }

bool PythonEvents::progress(const restool::ProgressStep& step) {
    py::gil_scoped_acquire gil;
    // After a first exception each further step answers "stop" without running Python code again,
    // so that exception is the one reported.
    if (pending_) return false;
    signals_.putBack();
    try {
        // Nonzero means that a Python signal handler raised, as the default one for SIGINT does
        // with KeyboardInterrupt. This is asked even when there is no callback.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (callback_.is_none()) return true;
        const py::object answer =
            callback_(RecordedProgress{std::string(step.what), step.done, step.total, step.finished});
        // None counts as "go on", so a callback without a return statement does not cancel; False
        // or 0 does.
        return answer.is_none() || PyObject_IsTrue(answer.ptr()) == 1;
    } catch (py::error_already_set& error) {
        // Kept here so that it does not unwind through the library's code.
        pending_.emplace(std::move(error));
        return false;
    }
}

void PythonEvents::raisePending() {
    if (!pending_) return;
    py::error_already_set error = std::move(*pending_);
    pending_.reset();
    // Hands the error back to the interpreter, where the error_already_set thrown next picks it
    // up.
    error.restore();
    throw py::error_already_set();
}

void bindEvents(py::module_& module) {
    py::class_<RecordedMessage>(module, "Message",
                                "A message of a call, as restool prints it: `restool: FILE: REASON`.")
        .def_property_readonly(
            "severity", [](const RecordedMessage& message) { return severityName(message.severity); },
            "'note' (worked around), 'failed' (an entry or a file: status 1) or 'unusable' (status 2).")
        .def_property_readonly(
            "file", [](const RecordedMessage& message) { return nameText(message.file); },
            "The file it is about (may be empty).")
        .def_property_readonly(
            "reason", [](const RecordedMessage& message) { return nameText(message.reason); }, "What happened.")
        .def_property_readonly(
            "text",
            [](const RecordedMessage& message) {
                return nameText(message.file.empty() ? message.reason : message.file + ": " + message.reason);
            },
            "FILE: REASON, as restool prints it after 'restool: '.")
        .def("__repr__", [](const RecordedMessage& message) {
            return "<restool.Message " + std::string(severityName(message.severity)) + ": " +
                   std::string(py::repr(nameText(message.file + ": " + message.reason))) + ">";
        });

    py::class_<RecordedProgress>(module, "ProgressStep", "How far a long call has come.")
        .def_property_readonly(
            "what", [](const RecordedProgress& step) { return nameText(step.what); },
            "'extracting FILE', 'testing FILE', ...")
        .def_readonly("done", &RecordedProgress::done, "Items finished.")
        .def_readonly("total", &RecordedProgress::total, "Items in all.")
        .def_readonly("finished", &RecordedProgress::finished, "The work is over.")
        .def("__repr__", [](const RecordedProgress& step) {
            return "<restool.ProgressStep " + std::string(py::repr(nameText(step.what))) + " " +
                   std::to_string(step.done) + "/" + std::to_string(step.total) + ">";
        });
}

}  // namespace restool_python
