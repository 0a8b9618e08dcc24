#include "lzss_encoder.h"

#include <array>
#include <limits>

#include "byte_order.h"
#include "lzss_format.h"
#include "match_finder.h"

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

// The cheapest cost found so far of the positions a token from the current
// one can reach (at most 18 ahead), in a ring: a position's slot is cleared
// once it is passed, for the position 32 further on.
constexpr std::size_t kCostRing = 32;
static_assert(kCostRing > kLzssMaximumReference);

// The last token of the cheapest way to each position, two bytes and a bit
// a position, since a large entry has one of these for each of its bytes: a
// reference as (length - 3) << 12 | (distance - 1), a literal as its bit in
// `literal`. Once the cheapest path is known, the tokens on it are moved to
// the positions they start at (see startsOfPath), which the emitting pass
// then walks forwards.
class LastTokens {
public:
    explicit LastTokens(std::size_t positions) : references_(positions), literal_((positions + 63) / 64) {}

    bool isLiteral(std::size_t at) const { return (literal_[at / 64] >> (at % 64)) & 1; }
    std::uint16_t reference(std::size_t at) const { return references_[at]; }
    std::size_t length(std::size_t at) const {
        return isLiteral(at) ? 1 : (references_[at] >> 12) + kLzssMinimumReference;
    }
    void setLiteral(std::size_t at) { literal_[at / 64] |= std::uint64_t{1} << (at % 64); }
    void setReference(std::size_t at, std::size_t length, std::size_t distance) {
        literal_[at / 64] &= ~(std::uint64_t{1} << (at % 64));
        references_[at] = static_cast<std::uint16_t>(((length - kLzssMinimumReference) << 12) | (distance - 1));
    }
    void copy(std::size_t to, bool literal, std::uint16_t reference) {
        if (literal) {
            setLiteral(to);
        } else {
            literal_[to / 64] &= ~(std::uint64_t{1} << (to % 64));
            references_[to] = reference;
        }
    }

private:
    std::vector<std::uint16_t> references_;
    std::vector<std::uint64_t> literal_;
};

// Walks the cheapest path back from `length` and stores each token of it at
// the position where it starts instead of where it ends. Every position on
// the path is read before it is overwritten, and later reads are further
// back, so nothing still needed is lost.
void startsOfPath(LastTokens& tokens, std::size_t length) {
    std::size_t end = length;
    bool literal = tokens.isLiteral(end);
    std::uint16_t reference = tokens.reference(end);
    while (end > 0) {
        const std::size_t start = end - (literal ? 1 : (reference >> 12) + kLzssMinimumReference);
        const bool nextLiteral = tokens.isLiteral(start);
        const std::uint16_t nextReference = tokens.reference(start);
        tokens.copy(start, literal, reference);
        end = start;
        literal = nextLiteral;
        reference = nextReference;
    }
}

}  // namespace

LzssEncodeResult encodeLzss(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPrefix + length);
    bytes.assign(kPrefix, kLzssInitialFill);
    bytes.insert(bytes.end(), data, data + length);

    LastTokens tokens(length + 1);
    std::uint64_t streamBits = 0;
    {
        MatchTrees trees(bytes.data(), bytes.size(), kTreeWindow, kMaxDistance);
        for (std::size_t q = 0; q < kPrefix; ++q)
            trees.insert(q, kLzssMaximumReference, [](std::size_t, std::size_t) {});
        std::array<std::uint64_t, kCostRing> costs;
        costs.fill(kUnreached);
        costs[0] = 0;
        for (std::size_t k = 0; k < length; ++k) {
            const std::uint64_t cost = costs[k % kCostRing];
            costs[k % kCostRing] = kUnreached;
            std::uint64_t& next = costs[(k + 1) % kCostRing];
            if (cost + kLiteralBits < next) {
                next = cost + kLiteralBits;
                tokens.setLiteral(k + 1);
            }

            std::size_t longest = 0, distance = 0;
            trees.insert(kPrefix + k, kLzssMaximumReference, [&](std::size_t found, std::size_t at) {
                longest = found;
                distance = at;
            });
            for (std::size_t n = kLzssMinimumReference; n <= longest; ++n) {
                std::uint64_t& reached = costs[(k + n) % kCostRing];
                if (cost + kReferenceBits < reached) {
                    reached = cost + kReferenceBits;
                    tokens.setReference(k + n, n, distance);
                }
            }
        }
        streamBits = costs[length % kCostRing];
    }
    bytes = {};  // the match trees are gone too: only the tokens are left to emit
    startsOfPath(tokens, length);

    LzssEncodeResult result;
    result.streamBits = streamBits;
    std::vector<std::uint8_t>& out = result.block;
    out.reserve(kLzssLengthFieldSize + (streamBits + 7) / 8);
    out.resize(kLzssLengthFieldSize);
    storeU32LE(out.data(), static_cast<std::uint32_t>(length));
    std::size_t flagAt = 0;
    std::size_t t = 0;
    for (std::size_t k = 0; k < length; k += tokens.length(k), ++t) {
        if (t % kLzssTokensPerFlagByte == 0) {
            flagAt = out.size();
            out.push_back(0);
        }
        if (tokens.isLiteral(k)) {
            out[flagAt] |= static_cast<std::uint8_t>(1u << (t % kLzssTokensPerFlagByte));
            out.push_back(data[k]);
        } else {
            const std::uint16_t reference = tokens.reference(k);
            const std::size_t distance = (reference & 0x0FFF) + 1;
            const std::size_t window = (kPrefix + k - distance) & kLzssWindowMask;
            out.push_back(static_cast<std::uint8_t>(window));
            out.push_back(static_cast<std::uint8_t>(((window >> 8) << 4) | (reference >> 12)));
        }
    }
    return result;
}
