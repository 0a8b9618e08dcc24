#include "write_trouble.h"

#include <cerrno>
#include <initializer_list>

namespace {

using platform::WriteStep;

// The system's numbers (errno; on Windows, GetLastError's) for each kind.
#ifdef _WIN32
constexpr int kTooManyOpenFiles = 4;       // ERROR_TOO_MANY_OPEN_FILES
constexpr int kAccessDenied = 5;           // ERROR_ACCESS_DENIED
constexpr int kWriteProtected = 19;        // ERROR_WRITE_PROTECT
constexpr int kHandleDiskFull = 39;        // ERROR_HANDLE_DISK_FULL
constexpr int kDiskFull = 112;             // ERROR_DISK_FULL
constexpr int kQuotaExceeded = 1295;       // ERROR_DISK_QUOTA_EXCEEDED
const std::initializer_list<int> kDescriptors{kTooManyOpenFiles};
const std::initializer_list<int> kFull{kHandleDiskFull, kDiskFull, kQuotaExceeded};
const std::initializer_list<int> kRefused{kAccessDenied, kWriteProtected};
#else
const std::initializer_list<int> kDescriptors{EMFILE, ENFILE};
const std::initializer_list<int> kFull{ENOSPC, EDQUOT};
const std::initializer_list<int> kRefused{EACCES, EPERM, EROFS};
#endif

bool oneOf(int code, std::initializer_list<int> codes) {
    for (const int c : codes)
        if (code == c) return true;
    return false;
}

// A step that takes descriptors or room: creating the temporary file,
// writing it, or giving it its name (a directory entry takes room too).
bool creatingOrWriting(const WriteOutcome& outcome) {
    return outcome.step == WriteStep::CreateTemporary || outcome.step == WriteStep::Write ||
           outcome.step == WriteStep::MoveUnlessTaken || outcome.step == WriteStep::MoveOverExisting;
}

}  // namespace

bool wantOfResources(const WriteOutcome& outcome) {
    return creatingOrWriting(outcome) &&
           (oneOf(outcome.error.code, kDescriptors) || oneOf(outcome.error.code, kFull));
}

bool diskFull(const WriteOutcome& outcome) { return creatingOrWriting(outcome) && oneOf(outcome.error.code, kFull); }

bool folderRefuses(const WriteOutcome& outcome) {
    return outcome.step == WriteStep::CreateTemporary && oneOf(outcome.error.code, kRefused);
}
