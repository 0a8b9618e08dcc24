// Decoder for the resource files' packed blocks (the format is in
// packed_block_format.h), taking one bit at a time.
#pragma once

#include <cstdint>

// Working state of one run. All positions are byte offsets into the input or
// output area, signed and 64 bits wide so that they can step below 0 and can
// hold N - 1 for any 32-bit N without wrapping.
struct ReverseUnpacker {
    std::uint32_t checksum;   // stored checksum XOR every bit word fetched
    std::uint32_t bitBuffer;  // unconsumed bits, low bit next, one marker bit above them
    std::int64_t outPos;      // next output byte to write; moves downward
    std::int64_t inPos;       // first byte of the next word to fetch; moves down by 4
    bool failed;              // any bounds violation; never cleared during a run
    const std::uint8_t* input;
    std::int64_t inBegin, inEnd;  // the packed block: [inBegin, inEnd)
    std::uint8_t* output;
    std::int64_t outBegin, outEnd;  // the output area: [outBegin, outEnd)
};

// Unpacks `input` (inputLength bytes) into `output` (outputLength bytes).
// Gives true when every token stayed in bounds and the checksum came to zero.
// `output` may be the very buffer that holds `input` (in-place unpacking):
// each word is read at the moment it is fetched, as the buffer then stands.
// Output bytes the run does not reach are left untouched. Prints nothing.
bool unpack(ReverseUnpacker& state, const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
            std::uint32_t outputLength);
