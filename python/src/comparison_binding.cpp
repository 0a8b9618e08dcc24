// diff (include/restool/comparison.h): two containers or volume sets
// compared entry by entry, as restool diff compares them.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_events.h"
#include "names.h"
#include "problems.h"
#include "restool/comparison.h"

namespace py = pybind11;

namespace restool_python {

namespace {

// What diff() hands to Python. The lines in CallOutcome::told are not kept, unlike the messages.
struct PythonComparison {
    restool::Comparison comparison;
    std::vector<RecordedMessage> messages;
};

// An absent value becomes None while an empty string stays a str, so Python can tell the two
// apart. Both arms are wrapped in py::object because the conditional operator needs one common
// type.
py::object optionalText(const std::optional<std::string>& text) {
    return text ? py::object(nameText(*text)) : py::object(py::none());
}

// As optionalText, but the text is put together from the problem each time the property is read.
py::object problemText(const std::optional<restool::Problem>& problem) {
    return problem ? py::object(nameText(problem->text())) : py::object(py::none());
}

// Turns the Python arguments into plain C++ options first, because restool::compare runs without
// the GIL and must not touch a Python object. A wrong format therefore raises ValueError before
// either side is read.
PythonComparison compareContainers(const py::object& a, const py::object& b, const py::object& names,
                                   const py::object& exclude, const py::object& format, bool allowShared) {
    restool::CompareOptions options;
    if (!format.is_none()) {
        options.format = restool::formatFromKey(std::string(py::str(format)));
        if (!options.format) throw py::value_error("format is 'res', 'arc', 'vol' or None");
    }
    options.names = nameList(names, "names");
    options.exclusions = nameList(exclude, "exclude");
    options.allowShared = allowShared;
    const std::string first = pathBytes(a), second = pathBytes(b);
    // There is no progress argument here, so None goes in its place; the messages are still
    // recorded through `events`.
    auto done = callWithEvents(py::none(),
                               [&](PythonEvents& events) { return restool::compare(first, second, options, events); });
    // Failure comes at two levels: the call as a whole can give a problem, or it can succeed and
    // list sides it could not read. Both raise, so a Comparison that reaches Python has an empty
    // `unreadable`. With both sides unreadable, just the first one listed is raised.
    if (!done.result) raiseProblem(done.result.problem());
    // A side that cannot be read: its problem, as open() raises it.
    if (!done.result->unreadable.empty()) raiseProblem(done.result->unreadable.front());
    return PythonComparison{std::move(*done.result), std::move(done.messages)};
}

}  // namespace

// EntryChange and Comparison are registered here together, since reading `changes` converts a
// vector of EntryChange and pybind11 raises TypeError for an element type it does not know.
void bindComparison(py::module_& module) {
    py::class_<restool::EntryChange>(module, "EntryChange", "One entry added, removed, changed or damaged.")
        .def_property_readonly(
            "change", [](const restool::EntryChange& change) { return restool::changeName(change.change); },
            "'changed', 'removed' (only in a), 'added' (only in b) or 'damaged'.")
        .def_property_readonly("name", [](const restool::EntryChange& change) { return nameText(change.name); })
        .def_property_readonly("name_bytes", [](const restool::EntryChange& change) { return py::bytes(change.name); })
        .def_readonly("size_a", &restool::EntryChange::sizeA, "None: no entry in a.")
        .def_readonly("size_b", &restool::EntryChange::sizeB, "None: no entry in b.")
        .def_property_readonly(
            "file_a", [](const restool::EntryChange& change) { return optionalText(change.fileA); },
            "The container (or listed resource file) of a that holds it.")
        .def_property_readonly("file_b", [](const restool::EntryChange& change) { return optionalText(change.fileB); })
        .def_property_readonly(
            "problem_a", [](const restool::EntryChange& change) { return problemText(change.problemA); },
            "Damaged: why a's entry could not be compared ('FILE: REASON').")
        .def_property_readonly("problem_b",
                               [](const restool::EntryChange& change) { return problemText(change.problemB); })
        .def("__repr__", [](const restool::EntryChange& change) {
            // The name goes in through Python's repr, which escapes lone surrogates; a name with
            // undecodable bytes can thus still be turned into the UTF-8 std::string built here.
            return "<restool.EntryChange " + std::string(restool::changeName(change.change)) + " " +
                   std::string(py::repr(nameText(change.name))) + ">";
        });

    // Each read of `changes` builds a new list, so altering that list leaves the comparison as it
    // was. Because `__len__` counts the changes, a comparison that found none is false in a
    // boolean test: `if restool.diff(a, b):` runs its body when there is at least one change.
    py::class_<PythonComparison>(module, "Comparison", "What diff() found.")
        .def_property_readonly(
            "changes", [](const PythonComparison& self) { return py::cast(self.comparison.changes); },
            "Removed, changed and damaged entries in a's order, then added ones in b's.")
        .def_property_readonly(
            "volume_set", [](const PythonComparison& self) { return self.comparison.volumeSet; },
            "A side is a volume index: file_a and file_b tell the listed files apart.")
        .def_property_readonly(
            "status", [](const PythonComparison& self) { return self.comparison.status; },
            "As restool diff gives it: 0 the same, 1 different (or an entry damaged).")
        .def_readonly("messages", &PythonComparison::messages, "The messages restool diff prints.")
        .def("__len__", [](const PythonComparison& self) { return self.comparison.changes.size(); })
        .def("__iter__", [](const py::object& self) { return self.attr("changes").attr("__iter__")(); });

    // Just the two paths can be given by position; after kw_only the rest need their keywords. The
    // py::arg names are matched to compareContainers' parameters by position, so both lists must
    // stay in the same order.
    module.def("diff", &compareContainers, py::arg("a"), py::arg("b"), py::kw_only(), py::arg("names") = py::none(),
               py::arg("exclude") = py::none(), py::arg("format") = py::none(), py::arg("allow_shared") = false,
               "Compares the entries of `a` and `b` (paths; a volume index: every resource file it lists) by "
               "name and decoded content, as restool diff does. Returns a Comparison (iterate it for the "
               "changes); a side that cannot be read raises as open() does.");
}

}  // namespace restool_python
