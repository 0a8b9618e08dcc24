// Unpacking a packed block in place, the volume reader's way: the block at
// the start of a zeroed buffer of the data's size, decoded into that same
// buffer, so that the output overwrites words the decoder has yet to fetch
// unless the block was made for it. Inline, for the tests that link the
// codecs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bytes.h"
#include "reverse_unpacker.h"

using UnpackFunction = bool (*)(ReverseUnpacker&, const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t);

struct InPlaceUnpacking {
    bool ok = false;
    Bytes buffer;  // empty when the block is longer than the buffer
};

// `decode` is the plain decoder unless another (the fast one) is given.
inline InPlaceUnpacking unpackInPlace(const Bytes& block, std::size_t length, UnpackFunction decode = unpack) {
    if (block.size() > length) return {};  // it cannot lie inside the buffer at all
    InPlaceUnpacking result{false, Bytes(length, 0)};
    std::copy(block.begin(), block.end(), result.buffer.begin());
    ReverseUnpacker state;
    result.ok = decode(state, result.buffer.data(), static_cast<std::uint32_t>(block.size()), result.buffer.data(),
                       static_cast<std::uint32_t>(length));
    return result;
}
