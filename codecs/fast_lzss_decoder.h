// Fast decoder for the archive's LZSS-compressed blocks (the format is in
// lzss_format.h). Same results as `decodeLzss` for every block, which stays
// as the plain reference it is checked against.
#pragma once

#include <cstdint>

#include "lzss_decoder.h"

// Same contract as `decodeLzss`.
LzssResult decodeLzssFast(const std::uint8_t* block, std::uint32_t blockLength);

// The same, except that a block whose N is above `maxLength` is not decoded
// (status TooLong, nothing allocated). The N checked is the N decoded: it
// is read from the block once.
LzssResult decodeLzssFastUpTo(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t maxLength);

// The same into `out`, `capacity` bytes the caller holds: N bytes are
// written there and none past them, so `out` needs no room beyond N. A
// block whose N is above `capacity` is not decoded (TooLong); `length` gets
// the bytes decoded (N when Complete, fewer when BlockEnded, the rest of
// the N then zeroed).
LzssStatus decodeLzssFastInto(const std::uint8_t* block, std::uint32_t blockLength, std::uint8_t* out,
                              std::uint32_t capacity, std::uint32_t& length);
