// The backward bit-stream decoder, into a separate exact-size output area
// and in place. Input: two bytes of output length (big-endian), then the
// packed block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "reverse_unpacker.h"

namespace {

constexpr std::uint8_t kFill = 0xA5;

std::uint32_t wordAt(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

void intoSeparateOutput(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t outputLength) {
    // Exact-size heap copies, so that any access outside them is caught.
    const auto input = std::make_unique<std::uint8_t[]>(blockLength);
    if (blockLength != 0) std::memcpy(input.get(), block, blockLength);
    const auto output = std::make_unique<std::uint8_t[]>(outputLength);
    std::memset(output.get(), kFill, outputLength);

    ReverseUnpacker state;
    const bool ok = unpack(state, input.get(), blockLength, output.get(), outputLength);
    require(std::memcmp(input.get(), block, blockLength) == 0, "input left unchanged");
    if (blockLength < 12) {
        require(!ok, "a block under 12 bytes fails");
        return;
    }
    const std::uint32_t n = wordAt(block + blockLength - 4);
    // Output is written only below N.
    for (std::uint64_t pos = n; pos < outputLength; ++pos) {
        require(output[pos] == kFill, "nothing written at or above N");
    }
    if (!ok) return;
    require(n <= outputLength, "success only when N fits");
    require(!state.failed, "success only without a bounds failure");
    // Fold the checksum afresh: the stored checksum and every word from the
    // first bit word down to the last word fetched.
    std::uint32_t checksum = wordAt(block + blockLength - 8);
    for (std::int64_t pos = state.inPos + 4; pos <= std::int64_t{blockLength} - 12; pos += 4) {
        checksum ^= wordAt(block + pos);
    }
    require(checksum == 0, "success only with a zero checksum");
}

void inPlace(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t outputLength) {
    const std::uint32_t bufferLength = std::max(blockLength, outputLength);
    const auto buffer = std::make_unique<std::uint8_t[]>(bufferLength);
    std::memset(buffer.get(), 0, bufferLength);
    if (blockLength != 0) std::memcpy(buffer.get(), block, blockLength);
    ReverseUnpacker state;
    const bool ok = unpack(state, buffer.get(), blockLength, buffer.get(), bufferLength);
    if (ok)
        require(blockLength >= 12 && wordAt(block + blockLength - 4) <= bufferLength,
                "in place: success only when N fits");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 65536 + 2) return 0;
    const std::uint32_t outputLength = (std::uint32_t{data[0]} << 8) | data[1];
    const auto blockLength = static_cast<std::uint32_t>(size - 2);
    intoSeparateOutput(data + 2, blockLength, outputLength);
    inPlace(data + 2, blockLength, outputLength);
    return 0;
}
