// restool._restool: the library's public API for Python. The package
// around it (restool/__init__.py) is what scripts import.
#include "bindings.h"

PYBIND11_MODULE(_restool, module) {
    module.doc() = "The C++ core of the restool package: containers, their entries, extraction.";
    restool_python::bindProblems(module);
    restool_python::bindEvents(module);
    restool_python::bindContainer(module);
    restool_python::bindExtraction(module);
    restool_python::bindInspection(module);
    restool_python::bindEditing(module);
    restool_python::bindComparison(module);
    restool_python::bindVolumeSet(module);
}
