// Fast decoder for the resource files' packed blocks (the format is in
// packed_block_format.h). It gives the same output bytes, the same verdict
// and the same final state as `unpack` for every input, in place or not;
// `unpack` stays as the plain reference it is checked against.
#pragma once

#include <cstdint>

#include "reverse_unpacker.h"

// Same contract as `unpack`: the state afterwards holds what the plain
// decoder leaves in it (checksum, bit buffer, positions, failure).
bool unpackFast(ReverseUnpacker& state, const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
                std::uint32_t outputLength);
