// The fast backward bit-stream decoder against the plain one, on arbitrary
// bytes: into a separate exact-size output area, and in place with the
// block at the start and at the end of the shared buffer. Both must leave
// the same bytes, give the same verdict and end in the same state.
// Input: two bytes of output length (big-endian), then the packed block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fast_reverse_unpacker.h"
#include "fuzz_support.h"
#include "reverse_unpacker.h"

namespace {

using Buffer = std::unique_ptr<std::uint8_t[]>;

// Bytes that differ from position to position, so that a copy reading from
// above N, or a byte written where it should not be, shows.
Buffer filledBuffer(std::uint32_t length) {
    Buffer buffer = std::make_unique<std::uint8_t[]>(length);
    for (std::uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return buffer;
}

// Everything but the two pointers, which the callers check.
void requireSameState(const ReverseUnpacker& plain, const ReverseUnpacker& fast) {
    require(plain.failed == fast.failed, "same failure");
    require(plain.checksum == fast.checksum, "same checksum");
    require(plain.bitBuffer == fast.bitBuffer, "same bit buffer");
    require(plain.inPos == fast.inPos, "same input position");
    require(plain.outPos == fast.outPos, "same output position");
    require(plain.inBegin == fast.inBegin && plain.inEnd == fast.inEnd, "same input area");
    require(plain.outBegin == fast.outBegin && plain.outEnd == fast.outEnd, "same output area");
}

void separate(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t outputLength) {
    // Exact-size heap copies, so that any access outside them is caught.
    Buffer plainInput = std::make_unique<std::uint8_t[]>(blockLength);
    Buffer fastInput = std::make_unique<std::uint8_t[]>(blockLength);
    if (blockLength != 0) {
        std::memcpy(plainInput.get(), block, blockLength);
        std::memcpy(fastInput.get(), block, blockLength);
    }
    Buffer plainOutput = filledBuffer(outputLength);
    Buffer fastOutput = filledBuffer(outputLength);

    ReverseUnpacker plain;
    ReverseUnpacker fast;
    const bool plainOk = unpack(plain, plainInput.get(), blockLength, plainOutput.get(), outputLength);
    const bool fastOk = unpackFast(fast, fastInput.get(), blockLength, fastOutput.get(), outputLength);
    require(plainOk == fastOk, "separate: same verdict");
    require(std::memcmp(plainOutput.get(), fastOutput.get(), outputLength) == 0, "separate: same output bytes");
    require(std::memcmp(fastInput.get(), block, blockLength) == 0, "separate: input unchanged");
    require(plain.input == plainInput.get() && fast.input == fastInput.get(), "separate: inputs");
    require(plain.output == plainOutput.get() && fast.output == fastOutput.get(), "separate: outputs");
    requireSameState(plain, fast);
}

// One buffer of the larger length; the block at `blockOffset`, the output
// area the whole buffer.
void inPlace(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t outputLength, bool blockAtEnd) {
    const std::uint32_t bufferLength = std::max(blockLength, outputLength);
    const std::uint32_t blockOffset = blockAtEnd ? bufferLength - blockLength : 0;
    Buffer plainBuffer = filledBuffer(bufferLength);
    Buffer fastBuffer = filledBuffer(bufferLength);
    if (blockLength != 0) {
        std::memcpy(plainBuffer.get() + blockOffset, block, blockLength);
        std::memcpy(fastBuffer.get() + blockOffset, block, blockLength);
    }
    ReverseUnpacker plain;
    ReverseUnpacker fast;
    const bool plainOk = unpack(plain, plainBuffer.get() + blockOffset, blockLength, plainBuffer.get(), bufferLength);
    const bool fastOk = unpackFast(fast, fastBuffer.get() + blockOffset, blockLength, fastBuffer.get(), bufferLength);
    require(plainOk == fastOk, "in place: same verdict");
    require(std::memcmp(plainBuffer.get(), fastBuffer.get(), bufferLength) == 0, "in place: same buffer bytes");
    require(plain.input - plainBuffer.get() == fast.input - fastBuffer.get(), "in place: input");
    require(plain.output == plainBuffer.get() && fast.output == fastBuffer.get(), "in place: output");
    requireSameState(plain, fast);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 65536 + 2) return 0;
    const std::uint32_t outputLength = (std::uint32_t{data[0]} << 8) | data[1];
    const auto blockLength = static_cast<std::uint32_t>(size - 2);
    separate(data + 2, blockLength, outputLength);
    inPlace(data + 2, blockLength, outputLength, false);
    inPlace(data + 2, blockLength, outputLength, true);
    return 0;
}
