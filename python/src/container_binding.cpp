/*
 * Opens containers from a path or from bytes in memory and gives Python objects for them and their
 * entries. A PythonContainer holds the library's handle until close() or the end of a `with` block
 * empties it, and from then on open() raises ValueError. Entries carry a reference to the Python
 * container and a handle of their own: their facts come from that handle, while reading and
 * checking go through the owner and so need it open. Python arguments are converted while the GIL
 * is held, the library's slow work runs without it, and problems are raised once it is held again.
 */
#include "container_binding.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bindings.h"
#include "buffers.h"
#include "memory_reuse.h"
#include "names.h"
#include "problems.h"

namespace py = pybind11;

namespace restool_python {

// The gate for whatever needs the container's content. The reference it returns points into the
// optional, so close() ends its life: code that lets go of the GIL, or calls back into Python,
// must take a copy of the handle first.
const restool::Container& PythonContainer::open() const {
    if (!container) throw py::value_error("I/O operation on a closed container");
    return *container;
}

namespace {

// None gives an empty optional, which leaves the choice to the library. Other values go through
// str(), so an object whose text is 'res' works as the string does; an unknown key raises before
// the source is looked at.
std::optional<restool::Format> formatArgument(const py::object& format) {
    if (format.is_none()) return std::nullopt;
    const std::optional<restool::Format> chosen = restool::formatFromKey(std::string(py::str(format)));
    if (!chosen) throw py::value_error("format is 'res', 'arc', 'vol' or None, not " + std::string(py::repr(format)));
    return chosen;
}

// A bytes object does not count as a path here: it is taken as the content of a container. That
// differs from pathList in the editing binding, where bytes are a path.
bool isPath(const py::handle& source) { return PyUnicode_Check(source.ptr()) || py::hasattr(source, "__fspath__"); }

// Everything of a buffer (bytes, bytearray, memoryview, mmap, ...), or of
// what a file object's read() gives.
std::vector<std::uint8_t> wholeBuffer(const py::handle& source) {
    // The buffer is tried first, so an mmap, which has both a buffer and read(), is taken whole
    // whatever its read position. The result of read() goes through the same test again; a file
    // opened as text gives a str, which has neither, and ends in the TypeError that bufferBytes
    // passes on.
    if (!PyObject_CheckBuffer(source.ptr()) && py::hasattr(source, "read")) return wholeBuffer(source.attr("read")());
    return bufferBytes(source);
}

// Both branches follow the same steps: convert the arguments, open without the GIL, take the GIL
// back, then raise or keep the result. `name` is used just for the in-memory branch; a path is its
// own label.
py::object openContainer(const py::object& source, const py::object& format, const py::object& name) {
    const std::optional<restool::Format> wanted = formatArgument(format);
    PythonContainer opened;
    if (isPath(source)) {
        const std::string path = pathBytes(source);
        // The optional lets the result be built inside the block without the GIL and outlive it,
        // since raising its problem has to wait until the GIL is held again.
        std::optional<restool::Result<restool::Container>> result;
        {
            py::gil_scoped_release nogil;
            result.emplace(restool::Container::open(path, wanted));
        }
        if (!*result) raiseProblem(result->problem());
        opened.container = std::move(**result);
        // extractContainer tests this flag, because it has the library read the file again by its
        // path.
        opened.openedFromPath = true;
    } else {
        // This copy is made with the GIL held. The library then works on bytes of its own, so
        // another thread may change or free the source meanwhile.
        std::vector<std::uint8_t> bytes = wholeBuffer(source);
        const std::string label = name.is_none() ? std::string("(memory)") : nameBytes(name);
        std::optional<restool::Result<restool::Container>> result;
        {
            py::gil_scoped_release nogil;
            result.emplace(restool::Container::fromBytes(std::move(bytes), wanted, label));
        }
        if (!*result) raiseProblem(result->problem());
        opened.container = std::move(**result);
    }
    return py::cast(std::move(opened));
}

// Makes an entry that keeps the Python container alive through `self` and has its own handle
// beside it. The index is not checked here: callers pass one that find() gave or one below the
// entry count. Raises ValueError on a closed container.
PythonEntry entryAt(const py::object& self, std::size_t index) {
    return PythonEntry{self, self.cast<const PythonContainer&>().open(), index};
}

// The raising form of the lookup, behind c[name]; `get` and `in` ask the same find() but turn a
// miss into None or False.
PythonEntry lookUp(const py::object& self, const py::handle& name) {
    const restool::Container& container = self.cast<const PythonContainer&>().open();
    const std::string wanted = nameBytes(name);
    const std::optional<std::size_t> index = container.find(wanted);
    if (!index)
        raiseProblem(restool::Problem{
            restool::ProblemKind::NotFound, container.path(), "no entry matches '" + wanted + "'", 0, {}});
    return entryAt(self, *index);
}

// The decoded bytes of an entry in one bytes object of its declared size,
// decoded straight into it without the GIL: no other copy is made. An entry
// whose declared size its stored data cannot give raises before anything is
// allocated for it.
py::bytes readEntry(const PythonEntry& self) {
    // Goes through the owner rather than the entry's own handle, so that a closed container raises
    // ValueError. The local copy matters once the GIL is released: another thread may then call
    // close(), and this handle keeps the container usable until the call ends.
    const restool::Container container = self.owner.cast<const PythonContainer&>().open();
    const std::uint64_t size = container.entries().at(self.index).size;
    keepFreedMemoryForReuse();
    {
        // With no room: fails for the room alone unless the entry is damaged.
        const restool::Result<std::size_t> plausible = container.readInto(self.index, {});
        if (!plausible && plausible.problem().kind != restool::ProblemKind::Invalid) raiseProblem(plausible.problem());
    }
    // Memory that cannot be had for the bytes object is the library's own
    // problem, as when the library allocates them itself.
    const restool::Problem outOfMemory{restool::ProblemKind::OutOfMemory, container.path(), "out of memory", 0, {}};
    // Tested before the cast to the signed Py_ssize_t. On a 32-bit build the limit is 2147483647,
    // and a declared size of 3000000000 would otherwise turn negative.
    if (size > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) raiseProblem(outOfMemory);
    PyObject* object = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (object == nullptr) {
        // Only a MemoryError is exchanged for the library's own problem; other errors go to Python
        // as they are. The pending error is cleared first because raiseProblem raises a new one.
        if (!PyErr_ExceptionMatches(PyExc_MemoryError)) throw py::error_already_set();
        PyErr_Clear();
        raiseProblem(outOfMemory);
    }
    // Takes over the new reference, so the object is freed if decoding fails and raiseProblem
    // throws below.
    py::bytes bytes = py::reinterpret_steal<py::bytes>(object);
    std::optional<restool::Result<std::size_t>> written;
    {
        py::gil_scoped_release nogil;
        written.emplace(container.readInto(
            self.index, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(object)),
                                                static_cast<std::size_t>(size))));
    }
    if (!*written) raiseProblem(written->problem());
    if (**written != size) {
        // Fewer bytes than declared (an LZSS block whose own length changed
        // since the file was opened): the object is still this call's alone.
        PyObject* shrunk = bytes.release().ptr();
        // For a declared size of 100 with 80 bytes written, the object is cut to 80, so no
        // uninitialised tail reaches Python. _PyBytes_Resize needs the sole reference, hence the
        // release() above. It may move the object, so the pointer is read back from `shrunk`; on
        // failure it frees the object itself and sets the error.
        if (_PyBytes_Resize(&shrunk, static_cast<Py_ssize_t>(**written)) != 0) throw py::error_already_set();
        return py::reinterpret_steal<py::bytes>(shrunk);
    }
    return bytes;
}

// Like readEntry, holds its own copy of the handle while the GIL is away. The return value is a
// plain std::string, so it can be built before the GIL is back.
std::string conditionOf(const PythonEntry& self) {
    const restool::Container container = self.owner.cast<const PythonContainer&>().open();
    py::gil_scoped_release nogil;
    return restool::conditionKey(container.check(self.index));
}

std::string quotedName(const std::string& bytes) { return std::string(py::repr(nameText(bytes))); }

}  // namespace

// After close(), an Entry's properties and repr still work, because they read its own handle;
// read() and check() ask the owner and raise ValueError.
void bindContainer(py::module_& module) {
    py::class_<PythonEntry>(module, "Entry", "One entry of a resource file or an archive.")
        .def_property_readonly(
            "name", [](const PythonEntry& self) { return nameText(self.entry().name); },
            "The name, its bytes read as UTF-8 (undecodable bytes as surrogates, as os.fsdecode does).")
        .def_property_readonly(
            "name_bytes", [](const PythonEntry& self) { return py::bytes(self.entry().name); },
            "The name's exact bytes, as the table holds them.")
        .def_property_readonly(
            "size", [](const PythonEntry& self) { return self.entry().size; },
            "Bytes once decoded, as the table declares them.")
        .def_property_readonly(
            "stored_size", [](const PythonEntry& self) { return self.entry().storedSize; },
            "Bytes of stored data in the file.")
        .def_property_readonly(
            "method", [](const PythonEntry& self) { return restool::methodName(self.entry().method); },
            "'stored', 'packed' or 'lzss'.")
        .def_property_readonly(
            "offset", [](const PythonEntry& self) { return self.entry().offset; },
            "Of the stored data, from the start of the file.")
        .def_property_readonly(
            "data_outside_file", [](const PythonEntry& self) { return self.entry().dataOutsideFile; },
            "The table puts the stored data past the end of the file.")
        .def_property_readonly(
            "index", [](const PythonEntry& self) { return self.index; }, "Its place in the table, from 0.")
        .def_property_readonly(
            "container", [](const PythonEntry& self) { return self.owner; }, "The container it belongs to.")
        .def("read", &readEntry,
             "The entry's bytes, decoded and checked. A damaged entry raises DamagedContainer (its message "
             "as restool prints it); out of memory raises OutOfMemory (a MemoryError). The GIL is let go "
             "while it decodes, so that threads read entries at once.")
        .def("check", &conditionOf,
             "What decoding the entry finds, without keeping its bytes: 'ok', 'checksum_error', "
             "'data_outside_file', 'sizes_inconsistent', 'size_impossible', 'data_ends_early' or "
             "'out_of_memory' (the keys of restool's JSON).")
        .def("__repr__", [](const PythonEntry& self) {
            return "<restool.Entry " + quotedName(self.entry().name) + " " + std::to_string(self.entry().size) +
                   " bytes, " + restool::methodName(self.entry().method) + ">";
        });

    // `__len__` also decides truth: a container without entries, as a volume index is, is false in
    // a boolean test, and a closed one raises ValueError there. Compare with None to learn whether
    // there is a container.
    py::class_<PythonContainer>(module, "Container",
                                "A resource file, an archive or a volume index, held whole in memory.")
        .def_property_readonly(
            "format", [](const PythonContainer& self) { return restool::formatKey(self.open().format()); },
            "'res', 'arc' or 'vol'.")
        .def_property_readonly(
            "path", [](const PythonContainer& self) { return nameText(self.open().path()); },
            "The path it was opened by, or the name given to one in memory.")
        .def_property_readonly(
            "file_size", [](const PythonContainer& self) { return self.open().fileSize(); }, "Bytes of the whole file.")
        .def_property_readonly(
            "closed", [](const PythonContainer& self) { return !self.container.has_value(); }, "close() was called.")
        .def_property_readonly(
            "in_memory", [](const PythonContainer& self) { return !self.openedFromPath; },
            "Opened from bytes, not from a path.")
        .def(
            "names",
            [](const PythonContainer& self) {
                py::list names;
                for (const restool::Entry& entry : self.open().entries()) names.append(nameText(entry.name));
                return names;
            },
            "The entries' names, in table order.")
        .def(
            "entries",
            [](const py::object& self) {
                py::list entries;
                const std::size_t count = self.cast<const PythonContainer&>().open().entries().size();
                // Each entry gets the same Python owner and its own handle, so a list kept by the
                // caller keeps the container's data in memory even after close().
                for (std::size_t i = 0; i < count; ++i) entries.append(entryAt(self, i));
                return entries;
            },
            "The entries, in table order (none for a volume index).")
        .def("__iter__", [](const py::object& self) { return self.attr("entries")().attr("__iter__")(); })
        .def("__len__", [](const PythonContainer& self) { return self.open().entries().size(); })
        .def("__getitem__", &lookUp,
             "The entry of exactly this name (str or bytes), else the first whose name differs only in "
             "letter case. EntryNotFound (a KeyError) when there is none.")
        .def(
            "get",
            [](const py::object& self, const py::handle& name) -> py::object {
                // Unlike lookUp, a miss is not an error here; a closed container still raises
                // ValueError.
                const PythonContainer& container = self.cast<const PythonContainer&>();
                const std::optional<std::size_t> index = container.open().find(nameBytes(name));
                if (!index) return py::none();
                return py::cast(entryAt(self, *index));
            },
            py::arg("name"), "The entry as c[name] finds it, or None.")
        .def("__contains__", [](const PythonContainer& self,
                                const py::handle& name) { return self.open().find(nameBytes(name)).has_value(); })
        .def_property_readonly(
            "listed_files",
            [](const PythonContainer& self) {
                py::list files;
                for (const restool::ListedFile& file : self.open().listedFiles())
                    files.append(py::make_tuple(nameText(file.name), file.offset));
                return files;
            },
            "A volume index's resource files as (name, offset inside the plain index), in index order.")
        .def_property_readonly(
            "volume_index",
            [](const PythonContainer& self) {
                const restool::VolumeIndexFacts& facts = self.open().volumeIndex();
                py::dict header;
                header["packed"] = facts.packed;
                header["stored_size"] = facts.storedSize;
                header["size"] = facts.size;
                header["entry_size"] = facts.entrySize;
                return header;
            },
            "A volume index's header: packed, stored_size, size, entry_size (all zero otherwise).")
        .def(
            "close", [](PythonContainer& self) { self.container.reset(); },
            "Lets go of the container's bytes (the entries taken from it keep their names and sizes).")
        .def("__enter__", [](const py::object& self) { return self; })
        .def("__exit__",
             [](PythonContainer& self, const py::args&) {
                 // Returning false lets an exception from the `with` body go on to the caller.
                 // Resetting an already empty optional does nothing, so close() inside the block
                 // is fine.
                 self.container.reset();
                 return false;
             })
        .def("__repr__", [](const PythonContainer& self) {
            // Looks at the optional itself instead of calling open(), so that printing a closed
            // container does not raise.
            if (!self.container) return std::string("<restool.Container closed>");
            return "<restool.Container " + quotedName(self.container->path()) + " " +
                   restool::formatKey(self.container->format()) + ", " +
                   std::to_string(self.container->entries().size()) + " entries>";
        });

    module.def("open", &openContainer, py::arg("source"), py::arg("format") = py::none(), py::arg("name") = py::none(),
               "A container: `source` is a path (str or os.PathLike; '-' is standard input), or the "
               "container's bytes (bytes, bytearray, memoryview, any buffer, or a file object's read()). "
               "`format` is 'res', 'arc' or 'vol' (None: from the content); `name` stands for an "
               "in-memory container in messages.");
}

}  // namespace restool_python
