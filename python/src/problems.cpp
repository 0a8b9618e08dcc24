/*
 * Raises a library problem as a Python exception, built by the package's own Python code, and
 * lists the names of the problem kinds for scripts.
 */
#include "problems.h"

#include "bindings.h"

namespace py = pybind11;

namespace restool_python {

void raiseProblem(const restool::Problem& problem) {
    // The exception classes are pure Python, so that scripts can subclass
    // and catch them as any other; _errors.from_problem builds one.
    const py::object fromProblem = py::module_::import("restool._errors").attr("from_problem");
    // File and message go over as bytes, since pybind11 would decode a std::string as strict UTF-8
    // and could fail on them.
    const py::object error = fromProblem(restool::problemKindName(problem.kind), py::bytes(problem.file),
                                         py::bytes(problem.message), problem.systemError, problem.call);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    // The constructor fetches the error set just above, so the two steps must stay in this order.
    throw py::error_already_set();
}

void bindProblems(py::module_& module) {
    module.def(
        "problem_kind_names",
        [] {
            py::list names;
            for (const restool::ProblemKind kind :
                 {restool::ProblemKind::Damaged, restool::ProblemKind::NotFound, restool::ProblemKind::Exists,
                  restool::ProblemKind::System, restool::ProblemKind::OutOfMemory, restool::ProblemKind::Cancelled,
                  restool::ProblemKind::Invalid})
                names.append(restool::problemKindName(kind));
            return names;
        },
        "The library's problem kinds, as their exceptions' `kind` gives them.");
}

}  // namespace restool_python
