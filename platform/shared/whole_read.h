// What both sides of readWholeFile do alike, over the system's own calls:
// a regular file mapped unless it grows meanwhile, else read whole, and
// anything else read in chunks up to one byte past the most taken, or up to
// what the caller wants of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/whole_file.h"

namespace platform::shared {

// A failed read, with the system's number for why (0: none).
inline WholeRead failedRead(ReadFailure failure, int error = 0) {
    WholeRead read;
    read.failure = failure;
    read.error.code = error;
    return read;
}

// The whole of `handle`, whose length is `length` when it is a regular file
// to be mapped (-1: anything else, read from where it stands).
// `map(handle, size)` gives the mapped InputBytes (not mapped() when it
// cannot be); `readSome(handle, regular, offset, into, size)` gives a
// transfer of `got` bytes and the `error` that stopped it (0: none, or the
// end).
// Anything else is read up to the bytes `reach` wants of it, when given.
template <typename Handle, typename Map, typename ReadSome>
WholeRead readAll(Handle handle, std::int64_t length, std::uint64_t maxBytes, Map map, ReadSome readSome,
                  const StreamReach& reach = {}) {
    if (length > 0 && static_cast<std::uint64_t>(length) > maxBytes) return failedRead(ReadFailure::TooLarge);
    const bool regular = length >= 0;
    WholeRead whole;
    // A regular file is mapped, unless it has grown meanwhile (it is being
    // written: read it then).
    if (length > 0) {
        whole.bytes = map(handle, static_cast<std::size_t>(length));
        std::uint8_t past = 0;
        if (whole.bytes.mapped() && readSome(handle, true, static_cast<std::uint64_t>(length), &past, 1).got == 0)
            return whole;
    }
    // Otherwise a regular file is read straight into a buffer of its size;
    // anything else (a pipe, a terminal, a file that grows meanwhile) in
    // chunks after that, up to one byte past the most that is taken.
    InputBytes::Buffer& buffer = whole.bytes.buffer();
    if (length > 0) {
        buffer.resize(static_cast<std::size_t>(length));
        const auto first = readSome(handle, true, 0, buffer.data(), buffer.size());
        buffer.resize(first.got);
        if (first.error != 0) return failedRead(ReadFailure::CannotRead, static_cast<int>(first.error));
        if (first.got < static_cast<std::size_t>(length)) return whole;  // shortened meanwhile: what is there
    }
    // A stream is read up to what `reach` wants of it (asked again each time
    // that many have come, as what it wants may grow with what it sees),
    // so that an endless one is not read for ever.
    const bool bounded = !regular && reach;
    std::uint64_t target = bounded ? reach(std::span<const std::uint8_t>(buffer.data(), buffer.size())) : 0;
    std::uint8_t chunk[65536];
    while (buffer.size() <= maxBytes) {
        if (bounded && buffer.size() >= target) {
            target = reach(std::span<const std::uint8_t>(buffer.data(), buffer.size()));
            if (buffer.size() >= target) break;
        }
        std::uint64_t room = maxBytes + 1 - buffer.size();
        if (bounded) room = std::min(room, target - buffer.size());
        const std::size_t wanted = std::min<std::uint64_t>(sizeof chunk, room);
        const auto more = readSome(handle, regular, buffer.size(), chunk, wanted);
        buffer.insert(buffer.end(), chunk, chunk + more.got);
        if (more.error != 0) return failedRead(ReadFailure::CannotRead, static_cast<int>(more.error));
        if (more.got < wanted) break;  // the end
    }
    if (buffer.size() > maxBytes) return failedRead(ReadFailure::TooLarge);
    return whole;
}

}  // namespace platform::shared
