#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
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

namespace {

// The Windows error code behind a failed write of the C runtime's stream:
// the one its WriteFile got, or, when it refused before any system call,
// the code for what its errno says.
SystemError failedStreamCall() {
    const unsigned long error = _doserrno;
    if (error != 0) return SystemError{static_cast<int>(error)};
    switch (errno) {
    case EBADF: return SystemError{ERROR_INVALID_HANDLE};
    case ENOSPC: return SystemError{ERROR_DISK_FULL};
    case EPIPE: return SystemError{ERROR_BROKEN_PIPE};
    case EFAULT: return SystemError{ERROR_NOACCESS};
    default: return SystemError{ERROR_WRITE_FAULT};
    }
}

}  // namespace

SystemError writeStandardOutput(const void* bytes, std::size_t size) {
    errno = 0;
    _doserrno = 0;
    if (std::fwrite(bytes, 1, size, stdout) == size) return {};
    return failedStreamCall();
}

SystemError flushStandardOutput() {
    errno = 0;
    _doserrno = 0;
    if (std::fflush(stdout) == 0) return {};
    return failedStreamCall();
}

SystemError standardOutputStreamFailed() {
    return SystemError{std::ferror(stdout) != 0 ? ERROR_WRITE_FAULT : 0};
}

SystemError closedStreamError() { return SystemError{ERROR_INVALID_HANDLE}; }

bool isUnreadableMemory(SystemError error) { return error.code == ERROR_NOACCESS; }

}  // namespace platform
