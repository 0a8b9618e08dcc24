// The Python view of a restool::Container: the container object (a context
// manager; `close()` lets go of its bytes) and its entries.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

#include "restool/container.h"

namespace restool_python {

struct PythonContainer {
    std::optional<restool::Container> container;  // none once closed
    bool openedFromPath = false;                  // not from bytes in memory

    // The handle; ValueError once closed.
    const restool::Container& open() const;
};

struct PythonEntry {
    pybind11::object owner;        // the PythonContainer it belongs to
    restool::Container container;  // a handle of its own: the entry's facts outlive close()
    std::size_t index = 0;

    const restool::Entry& entry() const { return container.entries()[index]; }
};

}  // namespace restool_python
