// What a progress line needs to know about the terminal it is drawn on.
#pragma once

#include <cstddef>

namespace platform {

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// The columns of the terminal on standard error; 0 when unknown.
std::size_t standardErrorColumns();

}  // namespace platform
