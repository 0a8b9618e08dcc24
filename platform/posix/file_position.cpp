/*
 * Tells and sets stream positions through off_t, refusing a 64-bit offset too large for it with
 * EOVERFLOW before any seek.
 */
#include "platform/file_position.h"

#include <sys/types.h>

#include <cerrno>
#include <limits>

namespace platform {

namespace {

// An offset past what off_t holds cannot be sought to.
bool fitsOffset(std::uint64_t offset) {
    if (offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return true;
    errno = EOVERFLOW;
    return false;
}

}  // namespace

std::int64_t tellPosition(std::FILE* stream) { return ftello(stream); }

bool seekFromStart(std::FILE* stream, std::uint64_t offset) {
    return fitsOffset(offset) && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool seekFromEnd(std::FILE* stream, std::uint64_t offset) {
    // The offset counts backwards: 10 lands ten bytes before the end, 0 at the end.
    return fitsOffset(offset) && fseeko(stream, -static_cast<off_t>(offset), SEEK_END) == 0;
}

}  // namespace platform
