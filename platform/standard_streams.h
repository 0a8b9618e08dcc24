// The three standard streams below stdio: held open at the start, and
// standard output closed at the end.
#pragma once

#include <cstddef>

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

// Standard output's stdio stream written and flushed, each with the
// system's reason when it fails (none: it did not). A write or flush that
// fails with no reason of the system's gives the number of an I/O error.
SystemError writeStandardOutput(const void* bytes, std::size_t size);
SystemError flushStandardOutput();
// The stream has failed at some write since the start (its error flag).
SystemError standardOutputStreamFailed();
// The failure of a stream that was closed when the program started.
SystemError closedStreamError();
// True when `error` says that the bytes written could not be read: they lay
// in a mapped input that was shortened meanwhile.
bool isUnreadableMemory(SystemError error);

}  // namespace platform
