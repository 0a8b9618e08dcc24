// A call of the operating system that failed, and the system's own words
// for why.
#pragma once

namespace platform {

struct SystemError {
    int code = 0;  // the system's number for the failure (errno on POSIX); 0: none
};

// The system's text for `error`, such as "Permission denied". Allocates
// nothing (it may be needed once memory has run out); the text stays valid
// until the next call on this thread.
const char* describe(SystemError error);

// True when `error` says that no file (or no folder on its path) has the
// name asked for.
bool isNoSuchFile(SystemError error);

}  // namespace platform
