#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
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

// The code is errno here, as the C runtime sets it.
SystemError closeStandardOutput() {
    return SystemError{_close(1) == 0 ? 0 : errno};
}

}  // namespace platform
