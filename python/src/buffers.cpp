/*
 * Copies a Python buffer into a vector and releases the view whether or not the copy throws.
 */
#include "buffers.h"

namespace restool_python {

std::vector<std::uint8_t> bufferBytes(pybind11::handle data) {
    Py_buffer view;
    // A strided view such as memoryview(b'abcd')[::2] is not C-contiguous and raises BufferError
    // here.
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_C_CONTIGUOUS) != 0) throw pybind11::error_already_set();
    const auto* begin = static_cast<const std::uint8_t*>(view.buf);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(begin, begin + view.len);
    } catch (...) {
        PyBuffer_Release(&view);
        throw;
    }
    PyBuffer_Release(&view);
    return bytes;
}

}  // namespace restool_python
