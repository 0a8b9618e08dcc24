// What both sides of readWholeFile do alike, over the system's own calls:
// a regular file mapped unless it grows meanwhile, else read whole, and
// anything else read in chunks up to one byte past the most taken, or up to
// what the caller wants of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/shared/os.h"
#include "platform/whole_file.h"

namespace platform::shared {

struct Transfer {
    std::size_t got = 0;  // bytes read
    SystemError error;    // of the read that failed; code 0: none
};

// Reads up to `size` bytes at `offset` of a regular file (no position is
// needed), or from where anything else stands, until they are all there,
// the end comes, or a read fails.
inline Transfer readSome(os::Handle file, bool regular, std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    Transfer transfer;
    while (transfer.got < size) {
        const std::ptrdiff_t got = os::readSome(file, into + transfer.got, size - transfer.got,
                                                regular ? static_cast<std::int64_t>(offset + transfer.got) : -1);
        // Kept here: the last error may change before it is reported.
        if (got < 0) transfer.error = os::lastError();
        if (got <= 0) break;
        transfer.got += static_cast<std::size_t>(got);
    }
    return transfer;
}

// A failed read, with the system's number for why (0: none).
inline WholeRead failedRead(ReadFailure failure, SystemError error = {}) {
    WholeRead read;
    read.failure = failure;
    read.error = error;
    return read;
}

// The whole of `handle`, whose length is `length` when it is a regular file
// to be mapped (-1: anything else, read from where it stands).
// `map(handle, size)` gives the mapped InputBytes (not mapped() when it
// cannot be).
// Anything else is read up to the bytes `reach` wants of it, when given.
template <typename Map>
WholeRead readAll(os::Handle handle, std::int64_t length, std::uint64_t maxBytes, Map map,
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
        if (first.error.code != 0) return failedRead(ReadFailure::CannotRead, first.error);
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
        if (more.error.code != 0) return failedRead(ReadFailure::CannotRead, more.error);
        if (more.got < wanted) break;  // the end
    }
    if (buffer.size() > maxBytes) return failedRead(ReadFailure::TooLarge);
    return whole;
}

}  // namespace platform::shared
