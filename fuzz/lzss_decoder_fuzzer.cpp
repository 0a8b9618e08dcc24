// decodeLzss on an exact-size copy of the input, checked against a plain
// reference decoder written straight from the block format.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "lzss_decoder.h"

namespace {

// Inputs that announce more than 1 MiB of output are skipped, which bounds the memory and time of
// one run.
constexpr std::uint32_t kMaxDecoded = 1 << 20;

// When complete is false, bytes still holds what was decoded before the block ran out; the target
// compares that part too.
struct Reference {
    std::vector<std::uint8_t> bytes;
    bool complete;
};

// One byte at a time, every bound checked: a flag byte's bits (least
// significant first) say literal (1) or back-reference (0).
Reference referenceDecode(const std::uint8_t* block, std::size_t length, std::uint32_t n) {
    Reference out{{}, false};
    if (length < 4) return out;  // no room for N
    std::uint8_t window[4096];
    // The window starts as 4078 spaces and 18 zeros, and writing begins at the first zero.
    // References may reach these bytes before anything has overwritten them.
    std::memset(window, ' ', 4078);
    std::memset(window + 4078, 0, 18);
    std::size_t in = 4;
    std::size_t write = 4078;
    // Each byte enters the window at once, so a back-reference can repeat bytes that the same copy
    // has just produced.
    const auto put = [&](std::uint8_t c) {
        out.bytes.push_back(c);
        window[write] = c;
        write = (write + 1) % 4096;
    };
    while (out.bytes.size() < n) {
        if (in >= length) return out;
        const std::uint8_t flags = block[in++];
        for (int bit = 0; bit < 8 && out.bytes.size() < n; ++bit) {
            if (flags & (1 << bit)) {
                if (in >= length) return out;
                put(block[in++]);
            } else {
                if (in + 2 > length) return out;
                // Twelve bits of position and four of length: the bytes EE F3 give 238 + 256 * 15
                // = 4078 and a count of 3 + 3 = 6.
                const std::size_t position = block[in] + 256 * (block[in + 1] >> 4);
                const std::size_t count = (block[in + 1] & 0x0F) + 3;
                in += 2;
                // A copy that would pass n is cut there, and the block still counts as complete.
                for (std::size_t k = 0; k < count && out.bytes.size() < n; ++k) {
                    put(window[(position + k) % 4096]);
                }
            }
        }
    }
    out.complete = true;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t n = 0;
    if (size >= 4) {
        n = std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
            (std::uint32_t{data[3]} << 24);
        if (n > kMaxDecoded) return 0;
    }
    // An exact-size heap copy, so that a read past the block is caught.
    const auto block = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(block.get(), data, size);
    const LzssResult result = decodeLzss(block.get(), static_cast<std::uint32_t>(size));

    require(result.status != LzssStatus::OutOfMemory, "a small block never runs out of memory");
    require(result.length <= n, "never more than N bytes");
    require((result.status == LzssStatus::Complete) == (size >= 4 && result.length == n),
            "complete exactly when N bytes exist");
    const Reference reference = referenceDecode(data, size, n);
    require(reference.complete == (result.status == LzssStatus::Complete), "same completeness as the reference");
    require(reference.bytes.size() == result.length, "same length as the reference");
    require(result.length == 0 || std::memcmp(reference.bytes.data(), result.bytes.get(), result.length) == 0,
            "same bytes as the reference");
    return 0;
}
