// The resource files' packed block (backward bit stream), as its decoder and
// encoder both see it.
//
// A packed block is read from its end towards its start in 32-bit big-endian
// words, and its output is produced from the last byte down to the first.
// The last word is N, the unpacked length; the word before it the stored
// checksum; below that come the bit words. The first bit word carries a
// marker at its highest set bit with data bits under it; every further word
// holds 32 data bits. Bits are consumed least significant first; a field of
// several bits comes most significant bit first. The stored checksum XOR
// every bit word fetched must come to zero.
//
// Tokens, by prefix (bits in reading order):
//   0 0  n:3              n + 1 literal bytes (1..8), 8 bits each
//   0 1  offset:8         copy 2 bytes from `offset` bytes above
//   1 00 offset:9         copy 3 bytes
//   1 01 offset:10        copy 4 bytes
//   1 10 n:8 offset:12    copy n + 1 bytes (1..256)
//   1 11 n:8              n + 9 literal bytes (9..264)
// Literals are placed from the top down; copies go byte by byte downward, so
// an offset smaller than the count repeats what the copy has just written.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kPackedWordSize = 4;      // bytes of one word
inline constexpr std::uint32_t kPackedTrailerSize = 12;  // first bit word, checksum and N
inline constexpr std::uint32_t kShortLiteralMax = 8;     // 0 0 n:3
inline constexpr std::uint32_t kLongLiteralMin = 9;      // 1 11 n:8
inline constexpr std::uint32_t kLongLiteralMax = 264;
inline constexpr std::uint32_t kCopy2OffsetMax = 255;   // 0 1 offset:8
inline constexpr std::uint32_t kCopy3OffsetMax = 511;   // 1 00 offset:9
inline constexpr std::uint32_t kCopy4OffsetMax = 1023;  // 1 01 offset:10
inline constexpr std::uint32_t kLongCopyMax = 256;      // 1 10 n:8 offset:12
inline constexpr std::uint32_t kLongCopyOffsetMax = 4095;

// The most bytes a packed block of `storedSize` bytes can unpack to
// successfully. Its bit words are all the words below N and the checksum,
// at most 32 bits each, and a run that fetches a word it does not have
// fails, so every token of a good run is made of bits that are there. The
// token that gives most per bit is the long copy: 256 bytes for 23 bits.
constexpr std::uint64_t maxPackedOutput(std::uint32_t storedSize) {
    const std::uint64_t words = storedSize / kPackedWordSize;
    if (words < kPackedTrailerSize / kPackedWordSize) return 0;
    const std::uint64_t bits = (words - 2) * 32;  // every word but N and the checksum
    return bits * kLongCopyMax / 23;
}
