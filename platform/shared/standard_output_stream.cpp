// Standard output's stdio stream, the same on every system: its failures
// are the C library's numbers (errno), told in the C library's words.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/standard_streams.h"

namespace platform {

namespace {

StreamError failedWithErrno() { return StreamError{errno != 0 ? errno : EIO}; }

}  // namespace

const char* describe(StreamError error) { return std::strerror(error.code); }

StreamError writeStandardOutput(const void* bytes, std::size_t size) {
    errno = 0;
    if (std::fwrite(bytes, 1, size, stdout) == size) return {};
    return failedWithErrno();
}

StreamError flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0) return {};
    return failedWithErrno();
}

StreamError standardOutputStreamFailed() { return StreamError{std::ferror(stdout) != 0 ? EIO : 0}; }

StreamError closedStreamError() { return StreamError{EBADF}; }

bool isUnreadableMemory(StreamError error) { return error.code == EFAULT; }

}  // namespace platform
