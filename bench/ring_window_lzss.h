// The yardstick for the LZSS decoders: the classic way of decoding an
// archive LZSS block, every byte through a 4096-byte ring window, one at a
// time, into a memory buffer. For the benchmark only.
#pragma once

#include <cstdint>

#include "lzss_decoder.h"

// Same contract as `decodeLzss`.
LzssResult decodeLzssThroughRing(const std::uint8_t* block, std::uint32_t blockLength);
