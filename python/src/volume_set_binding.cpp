// open_set (include/restool/volume_set.h): a volume index and each
// resource file it lists, found in the index's directory as the games find
// them.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "call_events.h"
#include "container_binding.h"
#include "names.h"
#include "problems.h"
#include "restool/volume_set.h"

namespace py = pybind11;

namespace restool_python {

namespace {

// One listed file as Python sees it. A file that could not be opened still has its element, with
// `container` None and the reason in `problem`, so one bad file does not hide the others.
struct PythonSetFile {
    std::string listedName;
    std::string path;
    py::object container;  // a Container, or None
    std::optional<restool::Problem> problem;
    bool repeated = false;
};

// Reading `files` or `messages` from Python builds a new list each time, as pybind11 converts
// vectors by copying; changing that list leaves the set as it was.
struct PythonVolumeSet {
    py::object index;
    std::vector<PythonSetFile> files;
    std::vector<RecordedMessage> messages;
};

// Builds the Python Container around one the library has already opened, so the file is not opened
// again by its path. The cast needs PythonContainer to be registered with pybind11 by the time it
// is called.
py::object wrap(const restool::Container& container) {
    PythonContainer opened;
    opened.container = container;
    opened.openedFromPath = true;
    return py::cast(std::move(opened));
}

PythonVolumeSet openSet(const py::object& path) {
    const std::string indexPath = pathBytes(path);
    // There is no progress callable to pass on, but the call still goes through PythonEvents,
    // which records the messages returned with the set.
    auto done =
        callWithEvents(py::none(), [&](PythonEvents& events) { return restool::VolumeSet::open(indexPath, events); });
    // Only a failure of the opening as a whole raises; problems of single listed files are carried
    // along in the loop below.
    if (!done.result) raiseProblem(done.result.problem());
    PythonVolumeSet set{wrap(done.result->index()), {}, std::move(done.messages)};
    // Repeated files are added as well, so len() of the set counts lines of the listing and not
    // distinct files.
    for (const restool::SetFile& file : done.result->files())
        set.files.push_back(PythonSetFile{file.listedName, file.path,
                                          file.container ? wrap(*file.container) : py::object(py::none()), file.problem,
                                          file.repeated});
    return set;
}

}  // namespace

void bindVolumeSet(py::module_& module) {
    py::class_<PythonSetFile>(module, "SetFile", "One resource file a volume index lists.")
        .def_property_readonly(
            "listed_name", [](const PythonSetFile& file) { return nameText(file.listedName); },
            "As the index lists it.")
        .def_property_readonly(
            "path", [](const PythonSetFile& file) { return nameText(file.path); }, "Where it was looked for.")
        .def_readonly("container", &PythonSetFile::container,
                      "The resource file opened, or None (see `error`, or `repeated`).")
        .def_readonly("repeated", &PythonSetFile::repeated, "Listed before in some letter case: not read again.")
        .def_property_readonly(
            "error",
            [](const PythonSetFile& file) -> py::object {
                // No problem gives None, also for a repeated file that has no container.
                if (!file.problem) return py::none();
                try {
                    // Raised only to be caught: this reuses the one place that turns a problem
                    // into its exception, so `error` has the same class and contents as a raised
                    // one. A new exception object is built at each read.
                    raiseProblem(*file.problem);
                } catch (py::error_already_set& error) {
                    // The returned object holds its own reference, so the exception lives on after
                    // the caught error is gone.
                    return error.value();
                }
            },
            "Why it could not be read: the exception open() would raise, or None.")
        .def("__repr__", [](const PythonSetFile& file) {
            return "<restool.SetFile " + std::string(py::repr(nameText(file.listedName))) + ">";
        });

    py::class_<PythonVolumeSet>(module, "VolumeSet", "A volume index and the resource files it lists.")
        .def_readonly("index", &PythonVolumeSet::index, "The volume index, a Container.")
        .def_readonly("files", &PythonVolumeSet::files, "The files it lists, in index order.")
        .def_readonly("messages", &PythonVolumeSet::messages, "What restool notes about the listing.")
        .def("__iter__", [](const py::object& self) { return self.attr("files").attr("__iter__")(); })
        .def("__len__", [](const PythonVolumeSet& self) { return self.files.size(); });

    module.def("open_set", &openSet, py::arg("path"),
               "The volume index at `path` and every resource file it lists, each looked for in the index's "
               "directory: the file of exactly the listed name, else the one whose name differs only in "
               "letter case. A file that cannot be read has its `error`; the index's own problems raise.");
}

}  // namespace restool_python
