#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "output_directory.h"

namespace platform {

namespace {

// The lock taken on `fd` (a directory opened to be read): the descriptor
// that holds it, or -1 (closed) when it cannot be had.
int lockedOrClosed(int fd) {
    if (fd < 0) return -1;
    int locked;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory)
    : handle_(lockedOrClosed(open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {}

DirectoryLock::DirectoryLock(const OutputDirectory& directory)
    : handle_(directory.opened() ? lockedOrClosed(posix::openToRead(posix::descriptorOf(directory))) : -1) {}

DirectoryLock::~DirectoryLock() {
    if (handle_ >= 0) close(static_cast<int>(handle_));  // the lock goes with the descriptor
}

}  // namespace platform
