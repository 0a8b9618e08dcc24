#include "reverse_packer.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <limits>

#include "match_finder.h"
#include "packed_block_format.h"
#include "byte_order.h"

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
constexpr std::size_t kTreeWindow = 4096;  // > kLongCopyOffsetMax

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

// The cheapest of the candidates still usable at the current position: a
// sliding minimum over a monotone queue. Each candidate has a key (its
// cost, to be minimised) and the last position it reaches (`lastUse`), and
// candidates come in with last positions that never decrease; so a later
// one whose key is no greater makes every earlier one useless, the queue
// holds strictly increasing keys, and the cheapest live one is at the front.
//
// The parse keeps three: the literal runs of either form, keyed by
// cost[j] - 8 j (a run from j to p costs cost[j] + 8 (p - j) + its prefix),
// and the long copies, one a starting position, any length up to the
// longest found there, each for the same cost in total. Their ends never
// decrease from one starting position to the next (the copy at p, moved on
// by a byte, is a copy at p + 1 one byte shorter).
template <typename Key, typename Value>
class SlidingMinimum {
public:
    struct Entry {
        Key key;
        std::uint64_t lastUse;
        Value value;
    };
    void push(const Entry& entry) {
        while (!entries_.empty() && entries_.back().key >= entry.key) entries_.pop_back();
        entries_.push_back(entry);
    }
    void dropEndingBefore(std::uint64_t position) {
        while (!entries_.empty() && entries_.front().lastUse < position) entries_.pop_front();
    }
    bool empty() const { return entries_.empty(); }
    const Entry& cheapest() const { return entries_.front(); }

private:
    std::deque<Entry> entries_;
};

// A literal run's start, and a long copy's start and offset.
using LiteralRuns = SlidingMinimum<std::int64_t, std::uint64_t>;
struct LongCopy {
    std::uint64_t from;
    std::uint32_t offset;
};
using LongCopies = SlidingMinimum<std::uint64_t, LongCopy>;

// The copies at each position, asked for in increasing order.
//
// The nearest earlier occurrence of a position's first two bytes (lastPair)
// gives its 2-byte copy, and the match trees its matches from 3 bytes up.
// Runs of one byte are kept out of the trees: there, the positions of a long
// run would lie one under the other and every later walk would go down all
// of them. A position whose bytes begin with j >= 3 equal bytes b matches,
// up to j bytes, exactly the positions that begin with at least as many
// b's; the nearest is the byte before it when that is in the same run, or
// else the latest earlier run of b long enough, at the point where that
// much of it is left (runEnds). Beyond j bytes it can match only positions
// that begin with exactly j b's and then another byte: those have a tree of
// their own for each b and j.
class CopyFinder {
public:
    CopyFinder(const std::uint8_t* bytes, std::size_t length)
        : bytes_(bytes), length_(length), trees_(bytes, length, kTreeWindow, kLongCopyOffsetMax),
          runTrees_(bytes, length, kTreeWindow, kLongCopyOffsetMax, runTreeCount(length)), runLengths_(length),
          runEnds_(256 * (kLongCopyMax + 1), -1), lastPair_(1 << 16, -1) {
        for (std::size_t p = length; p-- > 0;)
            runLengths_[p] = p + 1 < length && bytes[p + 1] == bytes[p] ? runLengths_[p + 1] + 1 : 1;
    }

    CopiesAt next(std::size_t position) {
        CopiesAt copies;
        if (length_ - position >= 2) {
            std::int64_t& previous = lastPair_[(std::size_t{bytes_[position]} << 8) | bytes_[position + 1]];
            if (previous >= 0) {
                const std::size_t distance = position - static_cast<std::size_t>(previous);
                if (distance <= kCopy2OffsetMax) copies.copy2Offset = static_cast<std::uint32_t>(distance);
                if (distance <= kLongCopyOffsetMax) {
                    copies.longest = 2;
                    copies.longestOffset = static_cast<std::uint32_t>(distance);
                }
            }
            previous = static_cast<std::int64_t>(position);
        }
        // Lengths rise from call to call, each with its nearest distance.
        const auto found = [&copies](std::size_t matched, std::size_t distance) {
            if (copies.copy3Offset == 0 && distance <= kCopy3OffsetMax && matched >= 3)
                copies.copy3Offset = static_cast<std::uint32_t>(distance);
            if (copies.copy4Offset == 0 && distance <= kCopy4OffsetMax && matched >= 4)
                copies.copy4Offset = static_cast<std::uint32_t>(distance);
            copies.longest = static_cast<std::uint32_t>(matched);
            copies.longestOffset = static_cast<std::uint32_t>(distance);
        };

        const std::size_t run = runLengths_[position];
        if (run < 3) {
            trees_.insert(position, kLongCopyMax, found);
            return copies;
        }
        const std::size_t b = bytes_[position];
        const std::size_t limit = std::min<std::size_t>(kLongCopyMax, length_ - position);
        const std::size_t inRun = std::min(run, limit);
        const bool startsRun = position == 0 || bytes_[position - 1] != b;
        if (!startsRun) {
            found(inRun, 1);
        } else {
            for (std::size_t n = 3; n <= inRun; ++n) {
                const std::int64_t end = runEnds_[b * (kLongCopyMax + 1) + n];
                if (end < 0) break;
                const std::size_t distance = position - (static_cast<std::size_t>(end) - n);
                if (distance > kLongCopyOffsetMax) break;
                found(n, distance);
            }
            for (std::size_t n = 3; n <= std::min<std::size_t>(run, kLongCopyMax); ++n)
                runEnds_[b * (kLongCopyMax + 1) + n] = static_cast<std::int64_t>(position + run);
        }
        if (run < limit) {
            runTrees_.insertUnder(((b << 8) | run) & (runTreeCount(length_) - 1), position, kLongCopyMax,
                                  [&](std::size_t matched, std::size_t distance) {
                                      if (matched > run) found(matched, distance);
                                  });
        }
        return copies;
    }

private:
    // One tree for each byte and run length below 256, or fewer for short
    // data, where several share a tree: a walk still meets the nearest
    // match of every length, and those of another byte or run length match
    // no further than the run, so they are not reported.
    static std::size_t runTreeCount(std::size_t length) {
        return std::clamp<std::size_t>(std::bit_ceil(length), 256, 1 << 16);
    }

    const std::uint8_t* bytes_;
    std::size_t length_;
    MatchTrees trees_;                       // positions that do not begin with a run of 3
    MatchTrees runTrees_;                    // the others, by their byte and run length
    std::vector<std::uint32_t> runLengths_;  // equal bytes from each position on
    std::vector<std::int64_t> runEnds_;      // by byte and length: end of the latest run that long
    std::vector<std::int64_t> lastPair_;     // by two bytes: their latest position
};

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
            storeU32BE(bytes.data() + at, words_[i]);
            checksum ^= words_[i];
            at += kPackedWordSize;
        }
        storeU32BE(bytes.data() + at, checksum);
        storeU32BE(bytes.data() + at + kPackedWordSize, unpackedLength);
        return bytes;
    }

private:
    unsigned firstBits_;
    std::uint64_t next_ = 0;
    std::vector<std::uint32_t> words_;
};

// The block of `tokens` (in the order the decoder reads them) over the
// reversed bytes; `streamBits` is what the parse found they cost.
ReversePackResult blockOf(const std::vector<std::uint8_t>& bytes, const std::vector<Step>& tokens,
                          std::uint64_t streamBits) {
    ReversePackResult result;
    result.streamBits = streamBits;
    BitWords words(result.streamBits);
    std::uint64_t from = 0;
    for (const Step& step : tokens) {
        const std::uint32_t n = step.length;
        const std::uint64_t to = from + n;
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
        from = to;
    }
    result.block = words.block(static_cast<std::uint32_t>(bytes.size()));
    return result;
}

}  // namespace

ReversePackResult packReverse(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes(data, data + length);
    std::reverse(bytes.begin(), bytes.end());

    // Shortest path over positions 0..length of the reversed bytes.
    std::vector<Step> steps(length + 1);
    steps[0].cost = 0;
    CopyFinder finder(bytes.data(), length);
    LiteralRuns shortRuns, longRuns;
    LongCopies longCopies;

    for (std::uint64_t p = 0; p <= length; ++p) {
        Step& step = steps[p];
        if (p > 0) {
            const auto base = static_cast<std::int64_t>(8 * p);
            const auto literalRun = [&](LiteralRuns& runs, std::uint64_t j, std::uint64_t longest,
                                        std::uint64_t prefixBits) {
                runs.push({static_cast<std::int64_t>(steps[j].cost) - 8 * static_cast<std::int64_t>(j), j + longest, j});
                runs.dropEndingBefore(p);
                offer(step, static_cast<std::uint64_t>(runs.cheapest().key + base) + prefixBits, Token::Literals,
                      p - runs.cheapest().value, 0);
            };
            literalRun(shortRuns, p - 1, kShortLiteralMax, kShortLiteralBits);
            if (p >= kLongLiteralMin) literalRun(longRuns, p - kLongLiteralMin, kLongLiteralMax, kLongLiteralBits);
            longCopies.dropEndingBefore(p);
            if (!longCopies.empty()) {
                const LongCopies::Entry& copy = longCopies.cheapest();
                offer(step, copy.key, Token::LongCopy, p - copy.value.from, copy.value.offset);
            }
        }
        if (p == length) break;

        const CopiesAt copies = finder.next(p);

        const std::uint64_t cost = step.cost;
        if (copies.copy2Offset != 0) offer(steps[p + 2], cost + kCopy2Bits, Token::Copy2, 2, copies.copy2Offset);
        if (copies.copy3Offset != 0) offer(steps[p + 3], cost + kCopy3Bits, Token::Copy3, 3, copies.copy3Offset);
        if (copies.copy4Offset != 0) offer(steps[p + 4], cost + kCopy4Bits, Token::Copy4, 4, copies.copy4Offset);
        if (copies.longest != 0) longCopies.push({cost + kLongCopyBits, p + copies.longest, {p, copies.longestOffset}});
    }

    // The tokens, from the end of the path back to its start.
    std::vector<Step> tokens;
    for (std::uint64_t p = length; p > 0; p -= steps[p].length) tokens.push_back(steps[p]);
    std::reverse(tokens.begin(), tokens.end());
    return blockOf(bytes, tokens, steps[length].cost);
}

ReversePackResult packReverseInPlace(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes(data, data + length);
    std::reverse(bytes.begin(), bytes.end());
    CopyFinder finder(bytes.data(), length);
    std::vector<CopiesAt> copiesAt(length);
    for (std::size_t p = 0; p < length; ++p) copiesAt[p] = finder.next(p);

    // rest[p]: the fewest bits for the tokens from reversed position p to
    // the end that unpack in place, and the first of those tokens. In place,
    // the bit word at bytes 4k..4k+3 of the block is fetched once fewer than
    // 32 (k + 1) stream bits remain, and the byte at position x of the
    // buffer may be written only after the word that holds it: so a byte
    // written at position x with `remaining` bits still to come needs
    // remaining < 32 (x / 4 + 1). A literal is written as soon as its 8 bits
    // are read, a copy after all of its bits.
    const auto fits = [length](std::uint64_t remaining, std::uint64_t reversedPosition) {
        const std::uint64_t x = length - 1 - reversedPosition;  // the byte's position in the data
        return remaining < 32 * (x / 4 + 1);
    };
    std::vector<Step> rest(length + 1);
    rest[length].cost = 0;
    for (std::size_t p = length; p-- > 0;) {
        Step& step = rest[p];
        // Literal runs p .. p + n - 1: byte i is written with 8 (n - 1 - i)
        // bits of the run and the rest after it still to come. The worst
        // byte is tracked as the run grows: worst = max over i of
        // -8 i - 32 (x_i / 4).
        std::int64_t worst = std::numeric_limits<std::int64_t>::min();
        for (std::size_t n = 1; n <= std::min<std::size_t>(kLongLiteralMax, length - p); ++n) {
            const std::uint64_t x = length - 1 - (p + n - 1);
            worst = std::max(worst, -8 * static_cast<std::int64_t>(n - 1) - 32 * static_cast<std::int64_t>(x / 4));
            if (rest[p + n].cost == kUnreached) continue;
            const std::int64_t margin = 8 * static_cast<std::int64_t>(n - 1) +
                                        static_cast<std::int64_t>(rest[p + n].cost) + worst;
            if (margin >= 32) continue;
            offer(step, rest[p + n].cost + (n <= kShortLiteralMax ? kShortLiteralBits : kLongLiteralBits) + 8 * n,
                  Token::Literals, n, 0);
        }
        const CopiesAt& copies = copiesAt[p];
        const auto copy = [&](Token token, std::uint64_t bits, std::size_t n, std::uint32_t offset) {
            const std::uint64_t after = rest[p + n].cost;
            if (after != kUnreached && fits(after, p + n - 1)) offer(step, after + bits, token, n, offset);
        };
        if (copies.copy2Offset != 0) copy(Token::Copy2, kCopy2Bits, 2, copies.copy2Offset);
        if (copies.copy3Offset != 0) copy(Token::Copy3, kCopy3Bits, 3, copies.copy3Offset);
        if (copies.copy4Offset != 0) copy(Token::Copy4, kCopy4Bits, 4, copies.copy4Offset);
        for (std::size_t n = 1; n <= copies.longest; ++n) copy(Token::LongCopy, kLongCopyBits, n, copies.longestOffset);
    }
    if (rest[0].cost == kUnreached) return {};

    std::vector<Step> tokens;
    for (std::size_t p = 0; p < length; p += rest[p].length) tokens.push_back(rest[p]);
    return blockOf(bytes, tokens, rest[0].cost);
}
