// Encoder for the archive's LZSS blocks (the format is in lzss_format.h):
// an optimal parse, so the block is as small as literals and 3- to 18-byte
// references allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LzssEncodeResult {
    std::vector<std::uint8_t> block;  // N, then flag bytes and tokens
    std::uint64_t streamBits = 0;     // 9 a literal, 17 a reference (flag bit included)
};

// Encodes the `length` bytes at `data` (length below 2^32). `decodeLzss`
// gives back exactly those bytes; references reach the spaces that fill the
// window at the start but never the window positions 4078..4095 before they
// are written. The same bytes always give the same block.
LzssEncodeResult encodeLzss(const std::uint8_t* data, std::size_t length);
