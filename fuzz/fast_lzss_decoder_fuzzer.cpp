// The fast LZSS decoder against the plain one, on arbitrary bytes handed
// over as exact-size heap copies: same status, same length and the same N
// bytes of result, those past the decoded length included.
#include <cstdint>
#include <cstring>
#include <memory>

#include "byte_order.h"
#include "fast_lzss_decoder.h"
#include "fuzz_support.h"
#include "lzss_decoder.h"

namespace {

constexpr std::uint32_t kMaxDecoded = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t n = size >= 4 ? loadU32LE(data) : 0;
    if (n > kMaxDecoded) return 0;
    const auto length = static_cast<std::uint32_t>(size);
    const auto block = std::make_unique<std::uint8_t[]>(size);
    if (size != 0) std::memcpy(block.get(), data, size);

    const LzssResult plain = decodeLzss(block.get(), length);
    const LzssResult fast = decodeLzssFast(block.get(), length);
    require(plain.status == fast.status, "same status");
    require(plain.length == fast.length, "same length");
    require((plain.bytes == nullptr) == (fast.bytes == nullptr), "a result buffer in both or neither");
    require(plain.bytes == nullptr || std::memcmp(plain.bytes.get(), fast.bytes.get(), n) == 0, "same N bytes");
    require(size == 0 || std::memcmp(block.get(), data, size) == 0, "block unchanged");
    return 0;
}
