// A call of the operating system that failed, and the system's own words
// for why.
#pragma once

namespace platform {

struct SystemError {
    // The system's number for the failure, one kind on each system: errno on
    // POSIX, the Windows error code (GetLastError) on Windows; 0: none.
    int code = 0;
};

// The system's text for `error`, such as "Permission denied". Allocates
// nothing (it may be needed once memory has run out); the text stays valid
// until the next call on this thread.
const char* describe(SystemError error);

// True when `error` says that no file (or no folder on its path) has the
// name asked for.
bool isNoSuchFile(SystemError error);

// True when `error` says that a file of the name asked for exists already
// (a creation, a link or a move that does not replace).
bool nameIsTaken(SystemError error);

// True when `error` says the process or the system has no more descriptors
// (handles) to open a file with: EMFILE, ENFILE; on Windows
// ERROR_TOO_MANY_OPEN_FILES.
bool isOutOfDescriptors(SystemError error);

// True when `error` says the disk (or the user's quota on it) is full:
// ENOSPC, EDQUOT; on Windows ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL,
// ERROR_DISK_QUOTA_EXCEEDED.
bool isDiskFull(SystemError error);

// True when `error` says the call was refused: no permission, or a file
// system mounted read-only: EACCES, EPERM, EROFS; on Windows
// ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT.
bool isRefused(SystemError error);

}  // namespace platform
