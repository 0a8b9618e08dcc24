// A problem of the library raised as the Python exception of its kind
// (restool/_errors.py holds the hierarchy).
#pragma once

#include <pybind11/pybind11.h>

#include "restool/problem.h"

namespace restool_python {

// Sets the exception of `problem`'s kind and throws error_already_set,
// which pybind11 hands on to Python. Call it with the GIL held.
[[noreturn]] void raiseProblem(const restool::Problem& problem);

}  // namespace restool_python
