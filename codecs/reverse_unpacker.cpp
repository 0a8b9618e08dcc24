#include "reverse_unpacker.h"

namespace {

// Gives the big-endian word at inPos and moves inPos down by one word; a
// word that is not wholly inside the block fails the run and reads as 0.
std::uint32_t readWordBackward(ReverseUnpacker& s) {
    if (s.inPos < s.inBegin || s.inPos + 4 > s.inEnd) {
        s.failed = true;
        return 0;
    }
    const std::uint8_t* word = s.input + s.inPos;
    s.inPos -= 4;
    return (std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) | (std::uint32_t{word[2]} << 8) |
           std::uint32_t{word[3]};
}

std::uint32_t shiftBit(ReverseUnpacker& s, bool marker) {
    const std::uint32_t bit = s.bitBuffer & 1;
    s.bitBuffer >>= 1;
    if (marker) s.bitBuffer |= 0x80000000u;
    return bit;
}

// When the buffer runs empty, the bit just taken was the marker: refill with
// a fresh word whose 32 bits are all data, and plant a new marker in bit 31
// that surfaces exactly when they are used up.
std::uint32_t nextBit(ReverseUnpacker& s) {
    std::uint32_t bit = shiftBit(s, false);
    if (s.bitBuffer == 0) {
        const std::uint32_t word = readWordBackward(s);
        s.bitBuffer = word;
        s.checksum ^= word;
        bit = shiftBit(s, true);
    }
    return bit;
}

// n bits, most significant first.
std::uint32_t readBits(ReverseUnpacker& s, int n) {
    std::uint32_t value = 0;
    while (n-- > 0) value = (value << 1) | nextBit(s);
    return value;
}

void putLiterals(ReverseUnpacker& s, std::int64_t count) {
    if (s.outPos >= s.outEnd || s.outPos - count + 1 < s.outBegin) {
        s.failed = true;
        return;
    }
    while (count-- > 0) {
        s.output[s.outPos] = static_cast<std::uint8_t>(readBits(s, 8));
        --s.outPos;
    }
}

// Copies byte by byte from high positions to low, so a copy whose offset is
// smaller than its count repeats bytes it has just written.
void copyFromAhead(ReverseUnpacker& s, std::int64_t offset, std::int64_t count) {
    if (s.outPos + offset >= s.outEnd || s.outPos - count + 1 < s.outBegin) {
        s.failed = true;
        return;
    }
    while (count-- > 0) {
        s.output[s.outPos] = s.output[s.outPos + offset];
        --s.outPos;
    }
}

// One token: a one- or two-bit prefix, then its fields.
void decodeToken(ReverseUnpacker& s) {
    if (nextBit(s) == 0) {
        if (nextBit(s) == 0) {
            putLiterals(s, readBits(s, 3) + 1);
        } else {
            copyFromAhead(s, readBits(s, 8), 2);
        }
        return;
    }
    switch (readBits(s, 2)) {
    case 0: copyFromAhead(s, readBits(s, 9), 3); break;
    case 1: copyFromAhead(s, readBits(s, 10), 4); break;
    case 2: {
        const std::int64_t count = readBits(s, 8) + 1;  // the count comes before the offset
        copyFromAhead(s, readBits(s, 12), count);
        break;
    }
    default: putLiterals(s, readBits(s, 8) + 9); break;
    }
}

}  // namespace

bool unpack(ReverseUnpacker& state, const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
            std::uint32_t outputLength) {
    ReverseUnpacker& s = state;
    s.failed = false;
    s.input = input;
    s.inBegin = 0;
    s.inEnd = inputLength;
    s.output = output;
    s.outBegin = 0;
    s.outEnd = outputLength;
    s.inPos = s.inEnd - 4;

    // N comes from the stream, not from outputLength.
    const std::uint32_t unpackedLength = readWordBackward(s);
    s.outPos = s.outBegin + std::int64_t{unpackedLength} - 1;
    s.checksum = readWordBackward(s);
    s.bitBuffer = readWordBackward(s);
    s.checksum ^= s.bitBuffer;

    while (s.outPos >= s.outBegin) {
        if (s.failed) return false;
        decodeToken(s);
    }
    return !s.failed && s.checksum == 0;
}
