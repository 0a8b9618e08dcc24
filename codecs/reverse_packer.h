// Encoder for the resource files' packed blocks (the format is in
// packed_block_format.h): an optimal parse, so the block is as small as the
// coder's tokens allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ReversePackResult {
    std::vector<std::uint8_t> block;  // N, checksum and bit words, as `unpack` reads them
    std::uint64_t streamBits = 0;     // bits of all tokens; the block holds 12 + 4 * (streamBits / 32) bytes
};

// Packs the `length` bytes at `data` (length below 2^32). The block unpacks
// to exactly those bytes with a zero checksum; no copy reads from outside
// them. The same bytes always give the same block.
ReversePackResult packReverse(const std::uint8_t* data, std::size_t length);

// Packs as packReverse does, but into the smallest block that also unpacks
// in place: the block at the start of a buffer of `length` bytes, unpacked
// into that same buffer, where each output byte must wait until the bit
// word it overwrites has been fetched. Gives no block (empty) when no parse
// can do that.
ReversePackResult packReverseInPlace(const std::uint8_t* data, std::size_t length);
