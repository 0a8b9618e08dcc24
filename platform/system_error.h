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

}  // namespace platform
