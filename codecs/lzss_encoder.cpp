#include "lzss_encoder.h"

#include <algorithm>
#include <limits>

#include "lzss_format.h"
#include "match_finder.h"
#include "byte_order.h"

namespace {

// The parse works on the bytes as the window sees them: the 4078 spaces it
// starts with, then the data. Byte k of the data is written at window
// position (4078 + k) mod 4096 and stays there for 4096 bytes, so a
// reference from data position k may start up to 4096 bytes back, but never
// before the first space: what lies before it is the 18 positions that the
// games' decoder leaves undefined.
constexpr std::size_t kPrefix = kLzssFirstWritePosition;
constexpr std::size_t kMaxDistance = kLzssWindowSize;
constexpr std::size_t kTreeWindow = 2 * kLzssWindowSize;  // > kMaxDistance
constexpr std::uint64_t kLiteralBits = 9;
constexpr std::uint64_t kReferenceBits = 17;
constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

struct Step {
    std::uint64_t cost = kUnreached;
    std::uint16_t length = 0;    // of the last token; 1 with distance 0: a literal
    std::uint16_t distance = 0;  // bytes back from the token's first byte
};

}  // namespace

LzssEncodeResult encodeLzss(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPrefix + length);
    bytes.assign(kPrefix, kLzssInitialFill);
    bytes.insert(bytes.end(), data, data + length);
    MatchTrees trees(bytes.data(), bytes.size(), kTreeWindow, kMaxDistance);
    for (std::size_t q = 0; q < kPrefix; ++q) trees.insert(q, kLzssMaximumReference, [](std::size_t, std::size_t) {});

    std::vector<Step> steps(length + 1);
    steps[0].cost = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const std::size_t position = kPrefix + k;
        const std::uint64_t cost = steps[k].cost;
        if (cost + kLiteralBits < steps[k + 1].cost) steps[k + 1] = Step{cost + kLiteralBits, 1, 0};

        std::size_t longest = 0, distance = 0;
        trees.insert(position, kLzssMaximumReference, [&](std::size_t found, std::size_t at) {
            longest = found;
            distance = at;
        });
        for (std::size_t n = kLzssMinimumReference; n <= longest; ++n) {
            if (cost + kReferenceBits < steps[k + n].cost)
                steps[k + n] = Step{cost + kReferenceBits, static_cast<std::uint16_t>(n),
                                    static_cast<std::uint16_t>(distance)};
        }
    }

    std::vector<std::size_t> starts;
    for (std::size_t k = length; k > 0; k -= steps[k].length) starts.push_back(k - steps[k].length);
    std::reverse(starts.begin(), starts.end());

    LzssEncodeResult result;
    result.streamBits = steps[length].cost;
    std::vector<std::uint8_t>& out = result.block;
    out.reserve(kLzssLengthFieldSize + (result.streamBits + 7) / 8);
    out.resize(kLzssLengthFieldSize);
    storeU32LE(out.data(), static_cast<std::uint32_t>(length));
    std::size_t flagAt = 0;
    for (std::size_t t = 0; t < starts.size(); ++t) {
        if (t % kLzssTokensPerFlagByte == 0) {
            flagAt = out.size();
            out.push_back(0);
        }
        const std::size_t k = starts[t];
        const std::size_t end = t + 1 < starts.size() ? starts[t + 1] : length;
        const Step& step = steps[end];
        if (step.distance == 0) {
            out[flagAt] |= static_cast<std::uint8_t>(1u << (t % kLzssTokensPerFlagByte));
            out.push_back(data[k]);
        } else {
            const std::size_t window = (kPrefix + k - step.distance) & kLzssWindowMask;
            out.push_back(static_cast<std::uint8_t>(window));
            out.push_back(static_cast<std::uint8_t>(((window >> 8) << 4) | (step.length - kLzssMinimumReference)));
        }
    }
    return result;
}
