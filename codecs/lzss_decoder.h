// Decoder for the archive's LZSS-compressed blocks.
//
// A compressed block is N (the decoded length, u32 little-endian) followed by
// a token stream. Each flag byte announces the kinds of the next eight
// tokens, least significant bit first: 1 is a literal byte, 0 a two-byte
// back-reference b0 b1 into a 4096-byte ring window, at position
// b0 + 256 * (b1 >> 4) and (b1 & 0x0F) + 3 bytes long (3 to 18).
//
// The window starts with positions 0..4077 holding spaces and 4078..4095
// holding zeros, and the first byte decoded goes to position 4078. Every
// decoded byte is also stored in the window, so a back-reference that
// overlaps the write position repeats bytes it has just produced. Decoding
// stops the moment N bytes exist, also in the middle of a back-reference.
#pragma once

#include <cstdint>

#include "support.h"

enum class LzssStatus {
    Complete,     // all N bytes were decoded
    BlockEnded,   // the block ran out first (or is shorter than its length field)
    OutOfMemory,  // the N-byte result could not be allocated; nothing was decoded
};

struct LzssResult {
    ByteBuffer bytes;         // the decoded bytes (allocated at N bytes); empty when none
    std::uint32_t length = 0; // bytes decoded: N when Complete, fewer when BlockEnded
    LzssStatus status = LzssStatus::Complete;
};

// Decodes the compressed block `block` of `blockLength` bytes. Reads nothing
// outside those bytes, prints nothing and never ends the process; the result
// passes to the caller.
LzssResult decodeLzss(const std::uint8_t* block, std::uint32_t blockLength);
