// Container.extract: the library's extraction (include/restool/extraction.h)
// of a container opened by its path, with the command's safety: no link
// followed, names that are not plain file names refused, files written
// whole under a temporary name, nothing replaced without force.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_events.h"
#include "container_binding.h"
#include "names.h"
#include "problems.h"
#include "python_events.h"
#include "restool/extraction.h"
#include "signal_dispositions.h"

namespace py = pybind11;

namespace restool_python {

namespace {

// What extract() returns to Python: the library's outcome with the messages and lines that
// callWithEvents collected during the run.
struct PythonExtraction {
    restool::ExtractionOutcome outcome;
    std::vector<RecordedMessage> messages;
    std::vector<std::string> told;
};

// None means one thread; 0 or a negative count raises ValueError. The test comes before the cast,
// because -1 as unsigned would be a huge number of threads.
unsigned jobsArgument(const py::object& jobs) {
    if (jobs.is_none()) return 1;
    const long count = jobs.cast<long>();
    if (count < 1) throw py::value_error("jobs is at least 1");
    return static_cast<unsigned>(count);
}

// Uses the open container just for its format and path; the library then reads the file again and
// does the work. The arguments are turned into C++ values first, as the run itself goes on without
// the GIL.
PythonExtraction extractContainer(const PythonContainer& self, const py::object& directory, const py::object& names,
                                  const py::object& jobs, const py::object& progress, const py::object& exclude,
                                  bool force, bool keepDamaged, bool allowShared, bool flat) {
    // Comes first, so a closed container raises ValueError before any other argument is looked at.
    const restool::Container& container = self.open();
    // A container made from bytes has only a label for a path, such as '(memory)', and no file
    // behind it that could be read again.
    if (!self.openedFromPath)
        throw py::value_error("extract() reads the container again from its path: open it by its path");
    restool::ExtractionOptions options;
    options.directory = pathBytes(directory);
    options.names = nameList(names, "names");
    options.exclusions = nameList(exclude, "exclude");
    // Passes on the format the container was opened as, so a format the caller chose in open()
    // also holds for the second reading.
    options.format = container.format();
    options.jobs = jobsArgument(jobs);
    options.force = force;
    options.keepDamaged = keepDamaged;
    options.allowShared = allowShared;
    options.flat = flat;
    // A copy, not a reference: once the GIL is released, a progress callback or another thread may
    // call close(), which destroys what `container` refers to. Nothing after this line may use
    // `container`.
    const std::string path = container.path();

    // An exception raised by `progress` leaves from inside callWithEvents, so it comes before any
    // problem the library reports on the next line.
    auto done = callWithEvents(progress, [&](PythonEvents& events) { return restool::extract(path, options, events); });
    // Only a run that failed as a whole raises here. A nonzero status is no exception: it comes
    // back in the Extraction, and the caller has to look at `status` or `not_written` to notice
    // entries left out.
    if (!done.result) raiseProblem(done.result.problem());
    return PythonExtraction{std::move(*done.result), std::move(done.messages), std::move(done.told)};
}

}  // namespace

// Must run after bindContainer, because the end of this function adds a method to the Container
// class it finds in the module. The classes for single files are registered here too, since
// `written` and `not_written` convert vectors of them.
void bindExtraction(py::module_& module) {
    py::class_<restool::ExtractedFile>(module, "ExtractedFile", "A file extract() put in place.")
        .def_property_readonly(
            "container", [](const restool::ExtractedFile& file) { return nameText(file.container); },
            "The container (or listed resource file) it came from.")
        .def_property_readonly(
            "name", [](const restool::ExtractedFile& file) { return nameText(file.name); }, "The entry's name.")
        .def_property_readonly(
            "path", [](const restool::ExtractedFile& file) { return nameText(file.path); }, "The file written.")
        .def_readonly("size", &restool::ExtractedFile::size, "Bytes written.")
        .def_property_readonly(
            "condition", [](const restool::ExtractedFile& file) { return restool::conditionKey(file.condition); },
            "'ok', or what was wrong with a damaged entry written as far as it decodes (keep_damaged).")
        .def("__repr__", [](const restool::ExtractedFile& file) {
            // The path goes in through repr(), which escapes surrogates; undecodable bytes in it
            // thus do not stop the text from being made.
            return "<restool.ExtractedFile " + std::string(py::repr(nameText(file.path))) + ">";
        });

    // Holds facts about an entry as plain text, with no link to an Entry object; to read the entry
    // again, look its name up in the container.
    py::class_<restool::EntryNotExtracted>(module, "EntryNotExtracted", "An entry chosen and not written, and why.")
        .def_property_readonly("container",
                               [](const restool::EntryNotExtracted& entry) { return nameText(entry.container); })
        .def_property_readonly("name", [](const restool::EntryNotExtracted& entry) { return nameText(entry.name); })
        .def_property_readonly(
            "reason", [](const restool::EntryNotExtracted& entry) { return nameText(entry.reason); },
            "As restool's JSON gives it: 'checksum error, not extracted', ...")
        .def("__repr__", [](const restool::EntryNotExtracted& entry) {
            return "<restool.EntryNotExtracted " + std::string(py::repr(nameText(entry.name))) + ": " + entry.reason +
                   ">";
        });

    // `written`, `not_written` and `messages` are converted at each read, so a caller gets a new
    // list every time and cannot alter the outcome through it. Keep the list in a variable when
    // going through it repeatedly.
    py::class_<PythonExtraction>(module, "Extraction", "What extract() did.")
        .def_property_readonly(
            "written", [](const PythonExtraction& self) { return py::cast(self.outcome.written); },
            "The files put in place, in that order.")
        .def_property_readonly(
            "not_written", [](const PythonExtraction& self) { return py::cast(self.outcome.notWritten); },
            "The entries chosen and not written, in the order they were met.")
        .def_property_readonly(
            "unmatched",
            [](const PythonExtraction& self) {
                // Built name by name with nameText, because pybind11's own string conversion
                // raises on bytes that are not UTF-8, and the names to match may hold such bytes.
                py::list names;
                for (const std::string& name : self.outcome.unmatched) names.append(nameText(name));
                return names;
            },
            "The names and patterns that matched no entry.")
        .def_property_readonly(
            "status", [](const PythonExtraction& self) { return self.outcome.status; },
            "As restool gives it: 0 all written, 1 some entries not, 2 an input unusable.")
        .def_property_readonly(
            "messages", [](const PythonExtraction& self) { return py::cast(self.messages); },
            "The messages restool prints for the same run, in order.")
        .def_property_readonly(
            "told",
            [](const PythonExtraction& self) {
                // Told lines can contain file names, so they take the same way through nameText as
                // the names do.
                py::list lines;
                for (const std::string& line : self.told) lines.append(nameText(line));
                return lines;
            },
            "The run's own account of what it wrote, line by line.")
        .def("__repr__", [](const PythonExtraction& self) {
            // Gives the status and the number of files written but not the entries left out: a run
            // that wrote 3 files and skipped one, with status 1, shows 'status 1, 3 written'.
            return "<restool.Extraction status " + std::to_string(self.outcome.status) + ", " +
                   std::to_string(self.outcome.written.size()) + " written>";
        });

    // Takes hold of the class object that is already registered, so that def() adds to it;
    // declaring py::class_ for PythonContainer a second time would make pybind11 throw. If
    // Container is not in the module yet, attr() raises AttributeError at import.
    auto container = py::reinterpret_borrow<py::class_<PythonContainer>>(module.attr("Container"));
    // The first four arguments may be given by position, so extract('out', ['A'], 4) sets jobs to
    // 4; `exclude` and the four switches need their keywords. The self parameter has no py::arg,
    // since pybind11 supplies it for methods. The rest must stay in the order of
    // extractContainer's parameters: the four switches are all bool, and the compiler would not
    // notice two of them exchanged.
    container.def("extract", &extractContainer, py::arg("directory") = ".", py::arg("names") = py::none(),
                  py::arg("jobs") = py::none(), py::arg("progress") = py::none(), py::kw_only(),
                  py::arg("exclude") = py::none(), py::arg("force") = false, py::arg("keep_damaged") = false,
                  py::arg("allow_shared") = false, py::arg("flat") = false,
                  "Writes the entries (all, or those `names` matches: exact names or patterns, in any letter "
                  "case, less those `exclude` matches) as files of their names into `directory`, as restool "
                  "extract does, with its safety: no link is followed, a name that is not a plain file name is "
                  "refused, each file is written whole under a temporary name and moved into place, a file that "
                  "is there is replaced only with `force`. A volume index's entries go into a folder per listed "
                  "file (`flat`: all in `directory`). Entries decode on `jobs` threads. `progress(step)` is "
                  "called as entries are done; returning False cancels (raises Cancelled; the files in place "
                  "stay, none is left half-written); Ctrl-C cancels likewise and raises KeyboardInterrupt. "
                  "The container is read again from its path. Returns an Extraction: its status and messages "
                  "are restool's for the same run.");
}

}  // namespace restool_python
