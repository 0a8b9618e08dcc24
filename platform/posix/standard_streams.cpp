#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform {

bool holdClosedStandardStreamsOpen() {
    bool outputClosed = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is `fd`: the lower ones are open by now.
        const int held = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) close(held);
        if (fd == STDOUT_FILENO) outputClosed = true;
    }
    return outputClosed;
}

SystemError closeStandardOutput() { return SystemError{close(STDOUT_FILENO) == 0 ? 0 : errno}; }

}  // namespace platform
