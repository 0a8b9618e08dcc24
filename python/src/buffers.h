// The bytes of a Python object that has the buffer protocol (bytes,
// bytearray, memoryview, mmap, ...), copied out for the library.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

namespace restool_python {

// Every byte of `data`'s buffer; the error Python gives when it has none.
std::vector<std::uint8_t> bufferBytes(pybind11::handle data);

}  // namespace restool_python
