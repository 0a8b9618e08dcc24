// create and replace (include/restool/editing.h): new containers, and
// containers rebuilt with entries replaced, added or removed, written
// whole or not at all, as restool create and replace write them.
#include <optional>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "buffers.h"
#include "call_events.h"
#include "names.h"
#include "problems.h"
#include "restool/editing.h"

namespace py = pybind11;

namespace restool_python {

namespace {

// What both create() and replace() return to Python: the library's outcome with the messages and
// lines recorded during the run.
struct PythonEdit {
    restool::EditOutcome outcome;
    std::vector<RecordedMessage> messages;
    std::vector<std::string> told;
};

// None gives an empty optional, so the option stays unset. An unknown key raises ValueError while
// the options are still being filled, before the library is called.
std::optional<restool::Format> formatOf(const py::object& format) {
    if (format.is_none()) return std::nullopt;
    const std::optional<restool::Format> chosen = restool::formatFromKey(std::string(py::str(format)));
    if (!chosen) throw py::value_error("format is 'res', 'arc', 'vol' or None, not " + std::string(py::repr(format)));
    return chosen;
}

// None means one thread. The count is tested while still a signed long: cast first, -1 would
// become a huge unsigned number and pass as at least 1.
unsigned jobsOf(const py::object& jobs) {
    if (jobs.is_none()) return 1;
    const long count = jobs.cast<long>();
    if (count < 1) throw py::value_error("jobs is at least 1");
    return static_cast<unsigned>(count);
}

// None becomes an empty string, which is how a path that was not given is handed to the options.
std::string optionalPath(const py::object& path) { return path.is_none() ? std::string() : pathBytes(path); }

// Accepts None, one path or an iterable of paths, and gives a list in each case: empty, of one, or
// in the iterable's order.
std::vector<std::string> pathList(const py::object& paths) {
    std::vector<std::string> list;
    if (paths.is_none()) return list;
    // A single path must be caught before the loop, since str and bytes are iterable themselves:
    // 'a.bin' would otherwise become the five paths 'a', '.', 'b', 'i' and 'n', and bytes would
    // yield integers.
    if (PyUnicode_Check(paths.ptr()) || PyBytes_Check(paths.ptr()) || py::hasattr(paths, "__fspath__")) {
        list.push_back(pathBytes(paths));
        return list;
    }
    for (const py::handle path : paths) list.push_back(pathBytes(path));
    return list;
}

// The shared end of create and replace. The call can fail as a whole, or return an outcome that
// carries a problem; both raise, so an Edit that reaches Python has no problem in it. When one
// does raise, the messages and told lines recorded so far are dropped with `done`.
PythonEdit finished(CallOutcome<restool::Result<restool::EditOutcome>> done) {
    if (!done.result) raiseProblem(done.result.problem());
    if (done.result->problem) raiseProblem(*done.result->problem);
    return PythonEdit{std::move(*done.result), std::move(done.messages), std::move(done.told)};
}

// Fills the options completely from the Python arguments before callWithEvents releases the GIL;
// the library then sees plain C++ values. A wrong argument thus raises before the library has done
// anything.
PythonEdit createContainer(const py::object& output, const py::object& entries, const py::object& format, bool store,
                           const py::object& like, const py::object& jobs, bool force, const py::object& fromDirectory,
                           const py::object& entrySize, const py::object& progress) {
    restool::CreateOptions options;
    options.output = pathBytes(output);
    // Named bytes and paths go into two separate lists, so order is kept within each kind but not
    // between them: [('A', b'1'), 'b.bin', ('C', b'2')] gives the entries A and C, and the file
    // b.bin.
    for (const py::handle item : entries) {
        if (py::isinstance<py::tuple>(item) || py::isinstance<py::list>(item)) {
            // The type test above makes this cast valid. A tuple or list is read as a pair, never
            // as a path, so one of any length but 2 raises TypeError.
            const py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
            if (pair.size() != 2) throw py::type_error("an entry is (name, bytes) or a path");
            // bufferBytes copies the content, so the caller's buffer is no longer needed once the
            // options are filled.
            options.entries.push_back(restool::NamedBytes{nameBytes(pair[0]), bufferBytes(pair[1])});
        } else {
            options.files.push_back(pathBytes(item));
        }
    }
    options.format = formatOf(format);
    options.storeOnly = store;
    options.like = optionalPath(like);
    options.jobs = jobsOf(jobs);
    options.force = force;
    options.fromDirectory = optionalPath(fromDirectory);
    // None keeps the option's own default. The largest value that fits is 65535; pybind11 refuses
    // 65536 with an error instead of wrapping it to 0.
    if (!entrySize.is_none()) options.entrySize = entrySize.cast<std::uint16_t>();
    // Capturing the options by reference is enough, as callWithEvents makes the call before it
    // returns.
    return finished(callWithEvents(progress, [&](PythonEvents& events) { return restool::create(options, events); }));
}

// The same pattern as createContainer: each argument is converted under the GIL, then the library
// runs on the finished options and finished() raises or wraps the outcome.
PythonEdit replaceEntries(const py::object& container, const py::object& replacements, const py::object& add,
                          const py::object& remove, const py::object& update, const py::object& output,
                          const py::object& fromDirectory, const py::object& into, const py::object& format, bool store,
                          bool pack, bool force, bool backup, const py::object& suffix, const py::object& jobs,
                          const py::object& progress) {
    restool::ReplaceOptions options;
    options.container = pathBytes(container);
    if (!replacements.is_none())
        for (const auto& [name, file] : py::reinterpret_borrow<py::dict>(replacements))
            options.replacements.push_back(nameBytes(name) + "=" + pathBytes(file));
    options.additions = pathList(add);
    // Removals go through nameList and not pathList, since they name entries inside the container,
    // not files on disk.
    options.removals = nameList(remove, "remove");
    options.updates = pathList(update);
    options.output = optionalPath(output);
    options.fromDirectory = optionalPath(fromDirectory);
    // Converted as a name, not as a path; None becomes an empty string.
    options.into = into.is_none() ? std::string() : nameBytes(into);
    options.format = formatOf(format);
    options.storeOnly = store;
    options.pack = pack;
    options.force = force;
    options.backup = backup;
    // None leaves the option's own default suffix in place, where the optional paths above are
    // overwritten with an empty string.
    if (!suffix.is_none()) options.backupSuffix = nameBytes(suffix);
    options.jobs = jobsOf(jobs);
    return finished(callWithEvents(progress, [&](PythonEvents& events) { return restool::replace(options, events); }));
}

}  // namespace

// WrittenFile is registered along with Edit because `written` converts a vector of it, and
// pybind11 can convert just the types it knows.
void bindEditing(py::module_& module) {
    py::class_<restool::WrittenFile>(module, "WrittenFile", "A file create() or replace() put in place.")
        .def_property_readonly("path", [](const restool::WrittenFile& file) { return nameText(file.path); })
        .def_property_readonly("format",
                               [](const restool::WrittenFile& file) { return restool::formatKey(file.format); })
        .def_readonly("entries", &restool::WrittenFile::entries, "Entries it holds.")
        .def_readonly("bytes", &restool::WrittenFile::bytes, "Its size.")
        .def_property_readonly("replaced",
                               [](const restool::WrittenFile& file) {
                                   // The list is built by hand because pybind11's own conversion
                                   // of std::string decodes strict UTF-8 and raises on other
                                   // bytes; nameText keeps such bytes as surrogates. The lists for
                                   // added, removed and unmatched names and the told lines are
                                   // built this way for the same reason.
                                   py::list names;
                                   for (const std::string& name : file.replaced) names.append(nameText(name));
                                   return names;
                               })
        .def_property_readonly("added",
                               [](const restool::WrittenFile& file) {
                                   py::list names;
                                   for (const std::string& name : file.added) names.append(nameText(name));
                                   return names;
                               })
        .def_property_readonly("removed",
                               [](const restool::WrittenFile& file) {
                                   py::list names;
                                   for (const std::string& name : file.removed) names.append(nameText(name));
                                   return names;
                               })
        .def_property_readonly(
            "backup", [](const restool::WrittenFile& file) { return nameText(file.backup); },
            "Where the old content was kept; empty when it was not.")
        .def("__repr__", [](const restool::WrittenFile& file) {
            // repr() escapes surrogates, so a path with undecodable bytes can still be put into
            // this UTF-8 string.
            return "<restool.WrittenFile " + std::string(py::repr(nameText(file.path))) + ", " +
                   std::to_string(file.entries) + " entries>";
        });

    // The lists are made anew at each read, so code that changes `edit.written` changes its own
    // copy and not the Edit.
    py::class_<PythonEdit>(module, "Edit", "What create() or replace() did.")
        .def_property_readonly(
            "written", [](const PythonEdit& self) { return py::cast(self.outcome.written); },
            "The files put in place, in that order (none when nothing changed).")
        .def_property_readonly(
            "unmatched",
            [](const PythonEdit& self) {
                py::list names;
                for (const std::string& name : self.outcome.unmatched) names.append(nameText(name));
                return names;
            },
            "Files of from_dir not used.")
        .def_property_readonly(
            "status", [](const PythonEdit& self) { return self.outcome.status; }, "As restool gives it.")
        .def_readonly("messages", &PythonEdit::messages, "The messages restool prints for the same run.")
        .def_property_readonly(
            "told",
            [](const PythonEdit& self) {
                py::list lines;
                for (const std::string& line : self.told) lines.append(nameText(line));
                return lines;
            },
            "The run's own account of what it wrote, line by line.")
        .def("__repr__", [](const PythonEdit& self) {
            return "<restool.Edit status " + std::to_string(self.outcome.status) + ", " +
                   std::to_string(self.outcome.written.size()) + " written>";
        });

    // No argument has a default, so the caller must pass every one, with None for those not
    // wanted. The names are tied to createContainer's parameters by position alone.
    module.def("_create", &createContainer, py::arg("output"), py::arg("entries"), py::arg("format"), py::arg("store"),
               py::arg("like"), py::arg("jobs"), py::arg("force"), py::arg("from_dir"), py::arg("entry_size"),
               py::arg("progress"));
    // The order must follow replaceEntries' parameters. Several neighbours share a type, such as
    // store, pack, force and backup, so a swapped pair would still compile and quietly set the
    // wrong option.
    module.def("_replace", &replaceEntries, py::arg("container"), py::arg("replace"), py::arg("add"), py::arg("remove"),
               py::arg("update"), py::arg("output"), py::arg("from_dir"), py::arg("into"), py::arg("format"),
               py::arg("store"), py::arg("pack"), py::arg("force"), py::arg("backup"), py::arg("suffix"),
               py::arg("jobs"), py::arg("progress"));
}

}  // namespace restool_python
