#include "platform/file_position.h"

#include <cerrno>

#include "platform/shared/os.h"

namespace platform {

namespace {

// An offset past what the system's stream positions hold cannot be sought
// to. The stream calls report in errno, as the C runtime sets it.
bool fitsOffset(std::uint64_t offset) {
    if (offset <= os::kMostStreamOffset) return true;
    errno = EOVERFLOW;
    return false;
}

}  // namespace

std::int64_t tellPosition(std::FILE* stream) { return os::tellStream(stream); }

bool seekFromStart(std::FILE* stream, std::uint64_t offset) {
    return fitsOffset(offset) && os::seekStream(stream, static_cast<std::int64_t>(offset), SEEK_SET) == 0;
}

bool seekFromEnd(std::FILE* stream, std::uint64_t offset) {
    return fitsOffset(offset) && os::seekStream(stream, -static_cast<std::int64_t>(offset), SEEK_END) == 0;
}

}  // namespace platform
