#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <initializer_list>

namespace platform {

// The C runtime's descriptors 0 to 2 stand for the process's standard
// handles; one with no handle behind it (a program started without a
// console, or with a handle closed) is given the null device.
bool holdClosedStandardStreamsOpen() {
    bool outputClosed = false;
    for (const int fd : {0, 1, 2}) {
        if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
        const int held = _open("NUL", fd == 0 ? _O_RDONLY | _O_BINARY : _O_WRONLY | _O_BINARY);
        if (held >= 0 && held != fd) {
            _dup2(held, fd);
            _close(held);
        }
        if (fd == 1) outputClosed = true;
    }
    return outputClosed;
}

// The error is the Windows error code of the CloseHandle that failed, as
// the C runtime keeps it; a descriptor it refuses before any system call
// (no handle behind it) is an invalid handle.
SystemError closeStandardOutput() {
    _doserrno = 0;
    if (_close(1) == 0) return {};
    const unsigned long error = _doserrno;
    return SystemError{static_cast<int>(error != 0 ? error : ERROR_INVALID_HANDLE)};
}

}  // namespace platform
