// Container.test: every entry (or those chosen) decoded on `jobs` threads
// and checked, as restool test does (include/restool/inspection.h).
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_events.h"
#include "container_binding.h"
#include "names.h"
#include "problems.h"
#include "restool/inspection.h"
#include "restool/selection.h"

namespace py = pybind11;

namespace restool_python {

namespace {

// The check is held by value, and its key, text and failed state are worked out from it when
// Python asks for them.
struct EntryTest {
    PythonEntry entry;
    restool::EntryCheck check;
};

// Filled by testContainer. A name that matched nothing shows up in three places: in `unmatched`,
// as a message, and in a status of at least 1.
struct PythonTest {
    std::vector<EntryTest> results;
    std::vector<std::string> unmatched;
    int status = 0;
    std::vector<RecordedMessage> messages;
};

// None means one thread. Counts below 1 are refused before the conversion to unsigned, where -1
// would become a huge number of threads.
unsigned jobsOf(const py::object& jobs) {
    if (jobs.is_none()) return 1;
    const long count = jobs.cast<long>();
    if (count < 1) throw py::value_error("jobs is at least 1");
    return static_cast<unsigned>(count);
}

// Turns the chosen names into positions in the entry table, has the library test those, then joins
// each check to its entry again by position.
PythonTest testContainer(const py::object& self, const py::object& names, const py::object& jobs,
                         const py::object& progress, const py::object& exclude, bool allowShared) {
    const restool::Container container = self.cast<const PythonContainer&>().open();
    if (container.format() == restool::Format::VolumeIndex)
        throw py::value_error("a volume index holds no entries: test the files it lists (restool.open_set)");
    restool::Selection selection(nameList(names, "names"), nameList(exclude, "exclude"));
    // Table positions in ascending order, whatever order the names were given in.
    std::vector<std::size_t> selected;
    const std::vector<restool::Entry>& entries = container.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (selection.selects(entries[i].name)) selected.push_back(i);
    restool::TestOptions options;
    options.jobs = jobsOf(jobs);
    options.allowShared = allowShared;

    auto done = callWithEvents(
        progress, [&](PythonEvents& events) { return restool::testContainer(container, &selected, options, events); });
    // Only a test that could not be carried out raises here; what is wrong with a single entry is
    // kept in its check.
    if (!done.result) raiseProblem(done.result.problem());
    PythonTest test;
    // The i-th check belongs to the i-th selected position, not to the i-th entry of the table:
    // with selected {2, 5}, checks[1] goes with entry 5.
    for (std::size_t i = 0; i < done.result->checks.size(); ++i)
        test.results.push_back(EntryTest{PythonEntry{self, container, selected[i]}, done.result->checks[i]});
    test.unmatched = selection.unmatched();
    // Has to come before the loop below: assigning the recorded messages afterwards would discard
    // the ones appended there.
    test.messages = std::move(done.messages);
    for (const std::string& name : test.unmatched)
        test.messages.push_back(
            RecordedMessage{restool::Severity::Failed, container.path(), "no entry matches '" + name + "'"});
    // A name without a match lifts a status of 0 to 1 but does not lower a higher one: max(0, 1)
    // is 1, max(2, 1) stays 2.
    test.status = std::max(done.result->status, test.unmatched.empty() ? 0 : 1);
    return test;
}

}  // namespace

void bindInspection(py::module_& module) {
    py::class_<EntryTest>(module, "EntryTest", "What testing one entry found.")
        .def_property_readonly(
            "entry", [](const EntryTest& self) { return self.entry; }, "The entry tested.")
        .def_property_readonly(
            "result", [](const EntryTest& self) { return restool::checkKey(self.check); },
            "'ok', 'checksum_error', ..., 'shared_not_decoded' (the keys of restool's JSON).")
        .def_property_readonly(
            "text", [](const EntryTest& self) { return restool::checkText(self.check); },
            "The result as restool test's table shows it.")
        .def_property_readonly(
            "failed", [](const EntryTest& self) { return self.check.failed(); }, "Not ok.")
        .def("__repr__", [](const EntryTest& self) {
            return "<restool.EntryTest " + std::string(py::repr(nameText(self.entry.entry().name))) + ": " +
                   restool::checkKey(self.check) + ">";
        });

    py::class_<PythonTest>(module, "Test", "What test() found.")
        .def_readonly("results", &PythonTest::results, "One for each entry tested, in table order.")
        .def_property_readonly(
            "unmatched",
            [](const PythonTest& self) {
                py::list names;
                // Converted one by one through nameText, since pybind11's own conversion of a
                // std::string is strict UTF-8 and would raise on a name with other bytes.
                for (const std::string& name : self.unmatched) names.append(nameText(name));
                return names;
            },
            "The names and patterns that matched no entry.")
        .def_readonly("status", &PythonTest::status, "As restool test gives it: 0 every one ok, 1 one failed.")
        .def_readonly("messages", &PythonTest::messages, "The messages restool test prints, in order.")
        .def("__repr__", [](const PythonTest& self) {
            return "<restool.Test status " + std::to_string(self.status) + ", " + std::to_string(self.results.size()) +
                   " entries>";
        });

    // The method is added to a class already registered in the module, so Container must be bound
    // before this runs; otherwise the lookup raises and the import fails.
    auto container = py::reinterpret_borrow<py::class_<PythonContainer>>(module.attr("Container"));
    container.def("test", &testContainer, py::arg("names") = py::none(), py::arg("jobs") = py::none(),
                  py::arg("progress") = py::none(), py::kw_only(), py::arg("exclude") = py::none(),
                  py::arg("allow_shared") = false,
                  "Decodes every entry (or those `names` matches, less those `exclude` matches) in memory on "
                  "`jobs` threads and checks it, as restool test does; writes nothing. `progress(step)` as for "
                  "extract (returning False raises Cancelled). Returns a Test: a result per entry, the status "
                  "and the messages restool test gives.");
}

}  // namespace restool_python
