// The LZSS block of archives, as its decoder and encoder both see it.
//
// A block is N (the decoded length, u32 little-endian) followed by a token
// stream. Each flag byte announces the kinds of the next eight tokens, least
// significant bit first: 1 is a literal byte, 0 a two-byte back-reference
// b0 b1 into a 4096-byte ring window, at absolute window position
// b0 + 256 * (b1 >> 4) and (b1 & 0x0F) + 3 bytes long (3 to 18).
//
// The window starts with positions 0..4077 holding spaces, and the first
// byte decoded goes to position 4078. Positions 4078..4095 hold zeros in our
// decoder, but the games' own decoder leaves them undefined, so an encoder
// must never refer to them before they have been written.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kLzssWindowSize = 4096;
inline constexpr std::uint32_t kLzssWindowMask = kLzssWindowSize - 1;
inline constexpr std::uint32_t kLzssFirstWritePosition = 0xFEE;  // 4078
inline constexpr std::uint8_t kLzssInitialFill = ' ';            // positions 0..4077
inline constexpr std::uint32_t kLzssLengthFieldSize = 4;         // bytes of N in front
inline constexpr std::uint32_t kLzssMinimumReference = 3;        // bytes of the shortest reference
inline constexpr std::uint32_t kLzssMaximumReference = 18;       // bytes of the longest reference
inline constexpr std::uint32_t kLzssTokensPerFlagByte = 8;

// The most bytes an LZSS block of `blockLength` bytes can decode to: after N
// come its tokens, and the best a reference does is 18 bytes for 17 bits
// (its flag bit and two bytes).
constexpr std::uint64_t maxLzssOutput(std::uint32_t blockLength) {
    if (blockLength <= kLzssLengthFieldSize) return 0;
    const std::uint64_t bits = std::uint64_t{blockLength - kLzssLengthFieldSize} * 8;
    return bits * kLzssMaximumReference / 17;
}
