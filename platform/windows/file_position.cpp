#include "platform/file_position.h"

#include <stdio.h>

#include <cerrno>
#include <limits>

namespace platform {

namespace {

// `long` is 32 bits here: positions go through the 64-bit calls of the C
// runtime. An offset past what they hold cannot be sought to.
bool fitsOffset(std::uint64_t offset) {
    if (offset <= static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return true;
    errno = EOVERFLOW;
    return false;
}

}  // namespace

std::int64_t tellPosition(std::FILE* stream) { return _ftelli64(stream); }

bool seekFromStart(std::FILE* stream, std::uint64_t offset) {
    return fitsOffset(offset) && _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool seekFromEnd(std::FILE* stream, std::uint64_t offset) {
    return fitsOffset(offset) && _fseeki64(stream, -static_cast<__int64>(offset), SEEK_END) == 0;
}

}  // namespace platform
