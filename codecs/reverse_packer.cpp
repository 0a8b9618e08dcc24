#include "reverse_packer.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "match_finder.h"
#include "packed_block_format.h"

namespace {

// The decoder produces the data from its last byte down to its first. The
// parse works on the bytes in that order (reversed), where a copy with
// offset o at position p repeats the bytes from p - o, as in any forward
// LZ77 stream, and tokens come in the order the decoder reads them.
//
// Cost of each token in bits, prefix and fields included.
constexpr std::uint64_t kShortLiteralBits = 5;   // + 8 a byte
constexpr std::uint64_t kLongLiteralBits = 11;   // + 8 a byte
constexpr std::uint64_t kCopy2Bits = 10;
constexpr std::uint64_t kCopy3Bits = 12;
constexpr std::uint64_t kCopy4Bits = 13;
constexpr std::uint64_t kLongCopyBits = 23;
constexpr std::size_t kChainWindow = 4096;  // > kLongCopyOffsetMax

constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

enum class Token : std::uint8_t { Literals, Copy2, Copy3, Copy4, LongCopy };

// The cheapest way found so far to reach a position, and the last token of
// that way.
struct Step {
    std::uint64_t cost = kUnreached;
    std::uint16_t length = 0;
    std::uint16_t offset = 0;
    Token token = Token::Literals;
};

void offer(Step& step, std::uint64_t cost, Token token, std::uint64_t length, std::uint32_t offset) {
    if (cost < step.cost)
        step = Step{cost, static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(offset), token};
}

// The copies that can start at one position: whether a 2-, 3- or 4-byte copy
// is in reach of its short form, and the longest copy of all (up to 256
// bytes at offsets up to 4095) with the nearest offset that gives it.
struct CopiesAt {
    std::uint32_t copy2Offset = 0, copy3Offset = 0, copy4Offset = 0;  // 0: none
    std::uint32_t longest = 0, longestOffset = 0;
};

// The long copies that reach the current position: one a starting position
// `from`, any length up to its longest at `offset`, each for `cost` bits in
// total. Their ends never decrease from one starting position to the next
// (the copy at p, moved on by a byte, is a copy at p + 1 one byte shorter),
// so a later start that costs no more makes an earlier one useless, and the
// cheapest live one is at the front.
class LongCopies {
public:
    void push(std::uint64_t cost, std::uint64_t from, std::uint64_t end, std::uint32_t offset) {
        while (!entries_.empty() && entries_.back().cost >= cost) entries_.pop_back();
        entries_.push_back({cost, from, end, offset});
    }
    void dropEndingBefore(std::uint64_t position) {
        while (!entries_.empty() && entries_.front().end < position) entries_.pop_front();
    }
    bool empty() const { return entries_.empty(); }
    std::uint64_t cost() const { return entries_.front().cost; }
    std::uint64_t from() const { return entries_.front().from; }
    std::uint32_t offset() const { return entries_.front().offset; }

private:
    struct Entry {
        std::uint64_t cost, from, end;
        std::uint32_t offset;
    };
    std::deque<Entry> entries_;
};

// The minimum of cost[j] - 8 j over a sliding range of positions j, for the
// literal runs: a run from j to p costs cost[j] + 8 (p - j) + its prefix.
class SlidingMinimum {
public:
    void push(std::int64_t key, std::uint64_t position) {
        while (!entries_.empty() && entries_.back().key >= key) entries_.pop_back();
        entries_.push_back({key, position});
    }
    void dropBefore(std::uint64_t position) {
        while (!entries_.empty() && entries_.front().position < position) entries_.pop_front();
    }
    bool empty() const { return entries_.empty(); }
    std::int64_t key() const { return entries_.front().key; }
    std::uint64_t position() const { return entries_.front().position; }

private:
    struct Entry {
        std::int64_t key;
        std::uint64_t position;
    };
    std::deque<Entry> entries_;
};

CopiesAt findCopies(const HashChains& chains, const std::uint8_t* bytes, std::size_t length,
                    std::size_t position, const std::vector<std::int64_t>& lastPair) {
    CopiesAt copies;
    const std::size_t left = length - position;
    if (left >= 2) {
        const std::int64_t previous = lastPair[(std::size_t{bytes[position]} << 8) | bytes[position + 1]];
        if (previous >= 0) {
            const std::size_t distance = position - static_cast<std::size_t>(previous);
            if (distance <= kCopy2OffsetMax) copies.copy2Offset = static_cast<std::uint32_t>(distance);
            if (distance <= kLongCopyOffsetMax) {
                copies.longest = static_cast<std::uint32_t>(
                    matchLength(bytes, static_cast<std::size_t>(previous), position,
                                std::min<std::size_t>(left, kLongCopyMax)));
                copies.longestOffset = static_cast<std::uint32_t>(distance);
            }
        }
    }
    const std::size_t cap = std::min<std::size_t>(left, kLongCopyMax);
    chains.forEachCandidate(position, kLongCopyOffsetMax, [&](std::size_t candidate) {
        const std::size_t distance = position - candidate;
        // A candidate that cannot beat the longest copy so far may still be
        // the nearest 3- or 4-byte copy.
        const bool needShort = (copies.copy3Offset == 0 && distance <= kCopy3OffsetMax) ||
                               (copies.copy4Offset == 0 && distance <= kCopy4OffsetMax);
        if (!needShort) {
            if (copies.longest == cap) return false;
            if (bytes[candidate + copies.longest] != bytes[position + copies.longest]) return true;
        }
        const std::size_t found = matchLength(bytes, candidate, position, cap);
        if (found >= 3 && distance <= kCopy3OffsetMax && copies.copy3Offset == 0)
            copies.copy3Offset = static_cast<std::uint32_t>(distance);
        if (found >= 4 && distance <= kCopy4OffsetMax && copies.copy4Offset == 0)
            copies.copy4Offset = static_cast<std::uint32_t>(distance);
        if (found > copies.longest) {
            copies.longest = static_cast<std::uint32_t>(found);
            copies.longestOffset = static_cast<std::uint32_t>(distance);
        }
        const bool shortDone = (copies.copy3Offset != 0 || distance >= kCopy3OffsetMax) &&
                               (copies.copy4Offset != 0 || distance >= kCopy4OffsetMax);
        return !(copies.longest == cap && shortDone);
    });
    return copies;
}

// Bits in the order the decoder reads them, gathered into the bit words.
// The first bit word takes the first streamBits % 32 bits under its marker,
// every further word 32 bits, so no word is left partly filled and the
// block has the fewest words that can hold the stream.
class BitWords {
public:
    explicit BitWords(std::uint64_t streamBits)
        : firstBits_(static_cast<unsigned>(streamBits % 32)), words_(1 + streamBits / 32, 0) {
        words_[0] = 1u << firstBits_;  // the marker
    }
    void put(std::uint32_t value, unsigned bits) {  // most significant bit first
        while (bits-- > 0) {
            const std::uint32_t bit = (value >> bits) & 1;
            if (next_ < firstBits_) {
                words_[0] |= bit << next_;
            } else {
                const std::uint64_t index = next_ - firstBits_;
                words_[1 + index / 32] |= bit << (index % 32);
            }
            ++next_;
        }
    }
    // Lower words first in memory, then the first bit word, the checksum
    // that makes the XOR of all of them zero, and N.
    std::vector<std::uint8_t> block(std::uint32_t unpackedLength) const {
        std::vector<std::uint8_t> bytes(kPackedWordSize * words_.size() + 8);
        std::uint32_t checksum = 0;
        std::size_t at = 0;
        for (std::size_t i = words_.size(); i-- > 0;) {
            storeWord(bytes.data() + at, words_[i]);
            checksum ^= words_[i];
            at += kPackedWordSize;
        }
        storeWord(bytes.data() + at, checksum);
        storeWord(bytes.data() + at + kPackedWordSize, unpackedLength);
        return bytes;
    }

private:
    static void storeWord(std::uint8_t* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
    unsigned firstBits_;
    std::uint64_t next_ = 0;
    std::vector<std::uint32_t> words_;
};

}  // namespace

ReversePackResult packReverse(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes(data, data + length);
    std::reverse(bytes.begin(), bytes.end());

    // Shortest path over positions 0..length of the reversed bytes.
    std::vector<Step> steps(length + 1);
    steps[0].cost = 0;
    HashChains chains(bytes.data(), length, kChainWindow);
    std::vector<std::int64_t> lastPair(1 << 16, -1);
    SlidingMinimum shortRuns, longRuns;
    LongCopies longCopies;

    for (std::uint64_t p = 0; p <= length; ++p) {
        Step& step = steps[p];
        if (p > 0) {
            const auto base = static_cast<std::int64_t>(8 * p);
            shortRuns.push(static_cast<std::int64_t>(steps[p - 1].cost) - 8 * static_cast<std::int64_t>(p - 1), p - 1);
            shortRuns.dropBefore(p < kShortLiteralMax ? 0 : p - kShortLiteralMax);
            offer(step, static_cast<std::uint64_t>(shortRuns.key() + base) + kShortLiteralBits,
                  Token::Literals, p - shortRuns.position(), 0);
            if (p >= kLongLiteralMin) {
                const std::uint64_t j = p - kLongLiteralMin;
                longRuns.push(static_cast<std::int64_t>(steps[j].cost) - 8 * static_cast<std::int64_t>(j), j);
                longRuns.dropBefore(p < kLongLiteralMax ? 0 : p - kLongLiteralMax);
                offer(step, static_cast<std::uint64_t>(longRuns.key() + base) + kLongLiteralBits,
                      Token::Literals, p - longRuns.position(), 0);
            }
            longCopies.dropEndingBefore(p);
            if (!longCopies.empty())
                offer(step, longCopies.cost(), Token::LongCopy, p - longCopies.from(), longCopies.offset());
        }
        if (p == length) break;

        const CopiesAt copies = findCopies(chains, bytes.data(), length, p, lastPair);
        chains.insert(p);
        if (length - p >= 2) lastPair[(std::size_t{bytes[p]} << 8) | bytes[p + 1]] = static_cast<std::int64_t>(p);

        const std::uint64_t cost = step.cost;
        if (copies.copy2Offset != 0) offer(steps[p + 2], cost + kCopy2Bits, Token::Copy2, 2, copies.copy2Offset);
        if (copies.copy3Offset != 0) offer(steps[p + 3], cost + kCopy3Bits, Token::Copy3, 3, copies.copy3Offset);
        if (copies.copy4Offset != 0) offer(steps[p + 4], cost + kCopy4Bits, Token::Copy4, 4, copies.copy4Offset);
        if (copies.longest != 0) longCopies.push(cost + kLongCopyBits, p, p + copies.longest, copies.longestOffset);
    }

    // The tokens, from the end of the path back to its start.
    std::vector<std::uint64_t> starts;
    for (std::uint64_t p = length; p > 0; p -= steps[p].length) starts.push_back(p - steps[p].length);
    std::reverse(starts.begin(), starts.end());

    ReversePackResult result;
    result.streamBits = steps[length].cost;
    BitWords words(result.streamBits);
    for (std::size_t t = 0; t < starts.size(); ++t) {
        const std::uint64_t from = starts[t];
        const std::uint64_t to = t + 1 < starts.size() ? starts[t + 1] : length;
        const Step& step = steps[to];
        const std::uint32_t n = step.length;
        switch (step.token) {
        case Token::Literals:
            if (n <= kShortLiteralMax) {
                words.put(0b00, 2);
                words.put(n - 1, 3);
            } else {
                words.put(0b111, 3);
                words.put(n - kLongLiteralMin, 8);
            }
            for (std::uint64_t i = from; i < to; ++i) words.put(bytes[i], 8);
            break;
        case Token::Copy2:
            words.put(0b01, 2);
            words.put(step.offset, 8);
            break;
        case Token::Copy3:
            words.put(0b100, 3);
            words.put(step.offset, 9);
            break;
        case Token::Copy4:
            words.put(0b101, 3);
            words.put(step.offset, 10);
            break;
        case Token::LongCopy:
            words.put(0b110, 3);
            words.put(n - 1, 8);
            words.put(step.offset, 12);
            break;
        }
    }
    result.block = words.block(static_cast<std::uint32_t>(length));
    return result;
}
