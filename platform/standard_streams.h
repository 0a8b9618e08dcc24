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

// A failure of the C library's stream: its own number (errno), which is the
// C library's on every system, not the system's (SystemError).
struct StreamError {
    int code = 0;  // 0: none
};
// The C library's text for `error`, such as "No space left on device".
const char* describe(StreamError error);

// Standard output's stdio stream written and flushed, each with the
// stream's reason when it fails (code 0: it did not). A write or flush that
// fails with no reason gives that of an I/O error.
StreamError writeStandardOutput(const void* bytes, std::size_t size);
StreamError flushStandardOutput();
// The stream has failed at some write since the start (its error flag).
StreamError standardOutputStreamFailed();
// The failure of a stream that was closed when the program started.
StreamError closedStreamError();
// True when `error` says that the bytes written could not be read: they lay
// in a mapped input that was shortened meanwhile.
bool isUnreadableMemory(StreamError error);

}  // namespace platform
