// Positions in a stdio stream as 64-bit numbers, whatever the width of
// `long` (32 bits on some systems, where fseek and ftell stop at 2 GiB).
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// The position of `stream` in bytes from the start; -1 when it cannot be
// told (errno says why).
std::int64_t tellPosition(std::FILE* stream);

// Moves `stream` to `offset` bytes after the start, or before the end;
// false when it cannot (errno says why).
bool seekFromStart(std::FILE* stream, std::uint64_t offset);
bool seekFromEnd(std::FILE* stream, std::uint64_t offset);

}  // namespace platform
