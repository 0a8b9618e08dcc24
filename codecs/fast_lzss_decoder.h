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
