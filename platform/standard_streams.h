// The three standard streams below stdio: held open at the start, and
// standard output closed at the end.
#pragma once

#include "platform/system_error.h"

namespace platform {

// A standard stream (input, output, error) that is closed when the program
// starts is held open on the null device, so that no file the program opens
// later takes its place and receives what was meant for it. True when
// standard output was one of them.
bool holdClosedStandardStreamsOpen();

// Closes standard output below its stdio stream (which stays, empty, for
// the exit): a file system may report a failed write only then. The error
// of the close, or none.
SystemError closeStandardOutput();

}  // namespace platform
