// The parts of the extension module, one subject a file; module.cpp calls
// each one's bind function.
#pragma once

#include <pybind11/pybind11.h>

namespace restool_python {

void bindProblems(pybind11::module_& module);
void bindEvents(pybind11::module_& module);
void bindContainer(pybind11::module_& module);
void bindExtraction(pybind11::module_& module);
void bindInspection(pybind11::module_& module);
void bindEditing(pybind11::module_& module);
void bindComparison(pybind11::module_& module);
void bindVolumeSet(pybind11::module_& module);

}  // namespace restool_python
