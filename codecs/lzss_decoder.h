// Decoder for the archive's LZSS-compressed blocks (the format is in
// lzss_format.h), through a 4096-byte ring window, byte by byte.
#pragma once

#include <cstdint>

#include "byte_buffer.h"

enum class LzssStatus {
    Complete,     // all N bytes were decoded
    BlockEnded,   // the block ran out first (or is shorter than its length field)
    OutOfMemory,  // the N-byte result could not be allocated; nothing was decoded
    TooLong,      // N is above the caller's limit; nothing was allocated or decoded
};

struct LzssResult {
    ByteBuffer bytes;          // the decoded bytes (allocated at N bytes); empty when none
    std::uint32_t length = 0;  // bytes decoded: N when Complete, fewer when BlockEnded
    LzssStatus status = LzssStatus::Complete;
};

// Decodes the compressed block `block` of `blockLength` bytes. Reads nothing
// outside those bytes, prints nothing and never ends the process; the result
// passes to the caller.
LzssResult decodeLzss(const std::uint8_t* block, std::uint32_t blockLength);

// What both LZSS decoders start from: for a block too short for its length
// field, status BlockEnded; for N above `maxLength`, status TooLong; for
// N = 0, an empty Complete result; otherwise a buffer of N bytes to decode
// into, zero-filled when `zeroFilled` (status OutOfMemory and no buffer when
// it cannot be had). Decoding is to be done exactly when `bytes` is set, up
// to `decodedLength`: N as it was read for the check and the buffer. N is
// read once, so that a block that changes meanwhile (a mapped file being
// rewritten) can neither pass the check with one N and be decoded with
// another, nor be decoded past its buffer.
LzssResult startLzssResult(const std::uint8_t* block, std::uint32_t blockLength, bool zeroFilled,
                           std::uint32_t maxLength, std::uint32_t& decodedLength);
