/*
 * Converts names and paths between Python objects and byte strings. nameList passes each item
 * through nameBytes, so the check for str or bytes sits in one place, and failures leave as Python
 * exceptions.
 */
#include "names.h"

namespace py = pybind11;

namespace restool_python {

py::str nameText(std::string_view bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
    if (text == nullptr) throw py::error_already_set();
    // The decoder returns a new reference, which is taken over here; borrowing it would leak the
    // string.
    return py::reinterpret_steal<py::str>(text);
}

std::string nameBytes(py::handle name) {
    if (PyBytes_Check(name.ptr())) return std::string(py::reinterpret_borrow<py::bytes>(name));
    if (PyUnicode_Check(name.ptr())) {
        PyObject* encoded = PyUnicode_AsEncodedString(name.ptr(), "utf-8", "surrogateescape");
        if (encoded == nullptr) throw py::error_already_set();
        return std::string(py::reinterpret_steal<py::bytes>(encoded));
    }
    throw py::type_error("a name is a str or bytes, not " + std::string(Py_TYPE(name.ptr())->tp_name));
}

std::vector<std::string> nameList(py::handle names, const char* what) {
    std::vector<std::string> list;
    if (names.is_none()) return list;
    // Tested before the iterable case because a str is iterable too: "ABC" would otherwise become
    // the three names A, B and C.
    if (PyBytes_Check(names.ptr()) || PyUnicode_Check(names.ptr())) {
        list.push_back(nameBytes(names));
        return list;
    }
    if (!py::isinstance<py::iterable>(names))
        throw py::type_error(std::string(what) + " is a name or an iterable of names");
    for (const py::handle name : names) list.push_back(nameBytes(name));
    return list;
}

std::string pathBytes(py::handle path) {
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(path.ptr(), &encoded)) throw py::error_already_set();
    return std::string(py::reinterpret_steal<py::bytes>(encoded));
}

}  // namespace restool_python
