#include "reverse_packer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#include "byte_order.h"
#include "match_finder.h"
#include "packed_block_format.h"

namespace {

// The decoder produces the data from its last byte down to its first. The
// parse works on the bytes in that order (reversed), where a copy with
// offset o at position p repeats the bytes from p - o, as in any forward
// LZ77 stream, and tokens come in the order the decoder reads them.
//
// Cost of each token in bits, prefix and fields included.
constexpr std::uint64_t kShortLiteralBits = 5;  // + 8 a byte
constexpr std::uint64_t kLongLiteralBits = 11;  // + 8 a byte
constexpr std::uint64_t kCopy2Bits = 10;
constexpr std::uint64_t kCopy3Bits = 12;
constexpr std::uint64_t kCopy4Bits = 13;
constexpr std::uint64_t kLongCopyBits = 23;
constexpr std::size_t kTreeWindow = 4096;  // > kLongCopyOffsetMax

constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();

enum class Token : std::uint8_t { Literals, Copy2, Copy3, Copy4, LongCopy };

// A token of the parse, packed in 24 bits: its kind, its length in bytes
// (1..264) and its offset (0 for literals). A large entry keeps one for
// each of its bytes, so they are kept three bytes each (TokenArray).
using PackedToken = std::uint32_t;
constexpr PackedToken packToken(Token token, std::uint64_t length, std::uint32_t offset) {
    return (static_cast<PackedToken>(token) << 21) | (static_cast<PackedToken>(length) << 12) | offset;
}
constexpr Token tokenKind(PackedToken packed) { return static_cast<Token>(packed >> 21); }
constexpr std::uint32_t tokenLength(PackedToken packed) { return (packed >> 12) & 0x1FF; }
constexpr std::uint32_t tokenOffset(PackedToken packed) { return packed & 0xFFF; }

// Three bytes a position, least significant first, read four at a time
// (one spare byte at the end keeps the last read inside the array).
class TokenArray {
public:
    explicit TokenArray(std::size_t positions) : bytes_(3 * positions + 1) {}
    PackedToken operator[](std::size_t at) const { return loadU32LE(bytes_.data() + 3 * at) & 0xFFFFFF; }
    void set(std::size_t at, PackedToken token) {
        std::uint8_t* const to = bytes_.data() + 3 * at;
        to[0] = static_cast<std::uint8_t>(token);
        to[1] = static_cast<std::uint8_t>(token >> 8);
        to[2] = static_cast<std::uint8_t>(token >> 16);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// The in-place parse's record of a position: the cheapest way found so far
// from it to the end, and the first token of that way.
struct Step {
    std::uint64_t cost = kUnreached;
    PackedToken token = 0;
};

void offer(Step& step, std::uint64_t cost, Token token, std::uint64_t length, std::uint32_t offset) {
    if (cost < step.cost) step = Step{cost, packToken(token, length, offset)};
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
//
// At most one candidate comes in a position, and none is usable for more
// than 265 positions (the longest literal run), so the queue is a ring of
// 512 places that never fills.
template <typename Key, typename Value>
class SlidingMinimum {
public:
    struct Entry {
        Key key;
        std::uint64_t lastUse;
        Value value;
    };
    void push(const Entry& entry) {
        while (back_ != front_ && entries_[(back_ - 1) % kPlaces].key >= entry.key) --back_;
        entries_[back_++ % kPlaces] = entry;
    }
    void dropEndingBefore(std::uint64_t position) {
        while (front_ != back_ && entries_[front_ % kPlaces].lastUse < position) ++front_;
    }
    bool empty() const { return front_ == back_; }
    const Entry& cheapest() const { return entries_[front_ % kPlaces]; }

private:
    static constexpr std::size_t kPlaces = 512;
    std::array<Entry, kPlaces> entries_;
    std::size_t front_ = 0, back_ = 0;  // the live entries are front_ .. back_ - 1, counted without wrapping
};

// A literal run's start, and a long copy's start and offset.
using LiteralRuns = SlidingMinimum<std::int64_t, std::uint64_t>;
struct LongCopy {
    std::uint64_t from;
    std::uint32_t offset;
};
using LongCopies = SlidingMinimum<std::uint64_t, LongCopy>;

// The copies at each position, asked for position after position from 0.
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
          runTrees_(bytes, length, kTreeWindow, kLongCopyOffsetMax, runTreeCount(length)),
          runEnds_(256 * (kLongCopyMax + 1), -1), lastPair_(1 << 16, -1) {}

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

        const std::size_t run = runFrom(position);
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

    // Equal bytes from `position` on, itself included. Inside a run the end
    // found at its first byte still holds; each run is scanned once.
    std::size_t runFrom(std::size_t position) {
        if (position >= runEnd_) {
            runEnd_ = position + 1;
            while (runEnd_ < length_ && bytes_[runEnd_] == bytes_[position]) ++runEnd_;
        }
        return runEnd_ - position;
    }

    const std::uint8_t* bytes_;
    std::size_t length_;
    MatchTrees trees_;                    // positions that do not begin with a run of 3
    MatchTrees runTrees_;                 // the others, by their byte and run length
    std::size_t runEnd_ = 0;              // just past the run of the latest position asked for
    std::vector<std::int64_t> runEnds_;   // by byte and length: end of the latest run that long
    std::vector<std::int64_t> lastPair_;  // by two bytes: their latest position
};

// Bits in the order the decoder reads them, gathered into the bit words
// and stored straight where the block holds them. The first bit word takes
// the first streamBits % 32 bits under its marker, every further word 32
// bits, so no word is left partly filled and the block has the fewest words
// that can hold the stream. Word i of the stream lies at byte 4 (W - 1 - i)
// of the block's W words: lower words first in memory, the first bit word
// last, then the checksum that makes the XOR of all of them zero, and N.
class BitWords {
public:
    BitWords(std::uint64_t streamBits, std::uint32_t unpackedLength)
        : wordCount_(1 + streamBits / 32), room_(static_cast<unsigned>(streamBits % 32)),
          block_(kPackedWordSize * wordCount_ + 8) {
        storeU32BE(block_.data() + kPackedWordSize * wordCount_ + kPackedWordSize, unpackedLength);
        if (room_ == 0) finishWord();  // the marker alone
    }
    // `bits` (at most 16) of `value`, most significant bit first: the
    // stream fills each word from its least significant bit up, so the
    // field goes in with its bits reversed.
    void put(std::uint32_t value, unsigned bits) {
        pending_ |= std::uint64_t{reversed(value, bits)} << filled_;
        filled_ += bits;
        while (filled_ >= room_ && room_ != 0) finishWord();
    }
    std::vector<std::uint8_t> block() {
        storeU32BE(block_.data() + kPackedWordSize * wordCount_, checksum_);
        return std::move(block_);
    }

private:
    static std::uint32_t reversed(std::uint32_t value, unsigned bits) {
        static constexpr auto kReversedBytes = [] {
            std::array<std::uint8_t, 256> table{};
            for (unsigned b = 0; b < 256; ++b)
                for (unsigned i = 0; i < 8; ++i)
                    if (b & (1u << i)) table[b] |= static_cast<std::uint8_t>(0x80u >> i);
            return table;
        }();
        const std::uint32_t sixteen =
            (std::uint32_t{kReversedBytes[value & 0xFF]} << 8) | kReversedBytes[(value >> 8) & 0xFF];
        return sixteen >> (16 - bits);
    }
    void finishWord() {
        std::uint32_t word = static_cast<std::uint32_t>(pending_ & ((std::uint64_t{1} << room_) - 1));
        if (written_ == 0) word |= std::uint32_t{1} << room_;  // the first bit word's marker
        storeU32BE(block_.data() + kPackedWordSize * (wordCount_ - 1 - written_), word);
        checksum_ ^= word;
        ++written_;
        pending_ >>= room_;
        filled_ -= room_;
        room_ = written_ < wordCount_ ? 32 : 0;
    }

    std::uint64_t wordCount_;
    unsigned room_;              // bits the word being filled takes; 0 once all are stored
    std::uint64_t pending_ = 0;  // bits not yet in a stored word, the first of them lowest
    unsigned filled_ = 0;        // how many
    std::uint64_t written_ = 0;  // words stored
    std::uint32_t checksum_ = 0;
    std::vector<std::uint8_t> block_;
};

// The block of the tokens over the reversed `bytes`, from the first the
// decoder reads: tokenAt(p) is the token that starts at reversed position p.
// `streamBits` is what the parse found they cost.
template <typename TokenAt>
ReversePackResult blockOf(const std::vector<std::uint8_t>& bytes, TokenAt tokenAt, std::uint64_t streamBits) {
    ReversePackResult result;
    result.streamBits = streamBits;
    BitWords words(streamBits, static_cast<std::uint32_t>(bytes.size()));
    for (std::uint64_t from = 0; from < bytes.size();) {
        const PackedToken token = tokenAt(from);
        const std::uint32_t n = tokenLength(token);
        const std::uint32_t offset = tokenOffset(token);
        switch (tokenKind(token)) {
        case Token::Literals:
            if (n <= kShortLiteralMax) {
                words.put(0b00, 2);
                words.put(n - 1, 3);
            } else {
                words.put(0b111, 3);
                words.put(n - kLongLiteralMin, 8);
            }
            for (std::uint64_t i = from; i < from + n; ++i) words.put(bytes[i], 8);
            break;
        case Token::Copy2:
            words.put(0b01, 2);
            words.put(offset, 8);
            break;
        case Token::Copy3:
            words.put(0b100, 3);
            words.put(offset, 9);
            break;
        case Token::Copy4:
            words.put(0b101, 3);
            words.put(offset, 10);
            break;
        case Token::LongCopy:
            words.put(0b110, 3);
            words.put(n - 1, 8);
            words.put(offset, 12);
            break;
        }
        from += n;
    }
    result.block = words.block();
    return result;
}

// The cost of the cheapest way found so far to the positions the parse
// still reads or changes: at position p, the literal runs read the costs of
// p - 1 and p - 9 (their starts), and the short copies reach p + 4 at most.
// The slot of p + 4 is cleared at p, before anything reaches it; the
// position it held before, p - 28, is read no more. (The long copies and
// literal runs keep the costs they need in their sliding minima.)
class CostRing {
public:
    CostRing() { costs_.fill(kUnreached); }
    std::uint64_t& operator[](std::uint64_t position) { return costs_[position % costs_.size()]; }

private:
    std::array<std::uint64_t, 32> costs_;
};

}  // namespace

ReversePackResult packReverse(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes(data, data + length);
    std::reverse(bytes.begin(), bytes.end());

    // Shortest path over positions 0..length of the reversed bytes: the
    // costs in a ring, the last token of the cheapest way to each position
    // three bytes each.
    TokenArray last(length + 1);
    CostRing costs;
    costs[0] = 0;
    const auto offerAt = [&](std::uint64_t position, std::uint64_t cost, Token token, std::uint64_t n,
                             std::uint32_t offset) {
        std::uint64_t& reached = costs[position];
        if (cost < reached) {
            reached = cost;
            last.set(position, packToken(token, n, offset));
        }
    };
    {
        CopyFinder finder(bytes.data(), length);
        LiteralRuns shortRuns, longRuns;
        LongCopies longCopies;
        for (std::uint64_t p = 0; p <= length; ++p) {
            if (p > 0) {
                const auto base = static_cast<std::int64_t>(8 * p);
                const auto literalRun = [&](LiteralRuns& runs, std::uint64_t j, std::uint64_t longest,
                                            std::uint64_t prefixBits) {
                    runs.push({static_cast<std::int64_t>(costs[j]) - 8 * static_cast<std::int64_t>(j), j + longest, j});
                    runs.dropEndingBefore(p);
                    offerAt(p, static_cast<std::uint64_t>(runs.cheapest().key + base) + prefixBits, Token::Literals,
                            p - runs.cheapest().value, 0);
                };
                literalRun(shortRuns, p - 1, kShortLiteralMax, kShortLiteralBits);
                if (p >= kLongLiteralMin) literalRun(longRuns, p - kLongLiteralMin, kLongLiteralMax, kLongLiteralBits);
                longCopies.dropEndingBefore(p);
                if (!longCopies.empty()) {
                    const LongCopies::Entry& copy = longCopies.cheapest();
                    offerAt(p, copy.key, Token::LongCopy, p - copy.value.from, copy.value.offset);
                }
            }
            if (p == length) break;

            const CopiesAt copies = finder.next(p);

            const std::uint64_t cost = costs[p];
            costs[p + 4] = kUnreached;  // first reached from here
            if (copies.copy2Offset != 0) offerAt(p + 2, cost + kCopy2Bits, Token::Copy2, 2, copies.copy2Offset);
            if (copies.copy3Offset != 0) offerAt(p + 3, cost + kCopy3Bits, Token::Copy3, 3, copies.copy3Offset);
            if (copies.copy4Offset != 0) offerAt(p + 4, cost + kCopy4Bits, Token::Copy4, 4, copies.copy4Offset);
            if (copies.longest != 0)
                longCopies.push({cost + kLongCopyBits, p + copies.longest, {p, copies.longestOffset}});
        }
    }

    // The tokens of the path, each moved from the position where it ends to
    // the one where it starts, back from the end: every position on the
    // path is read before it is overwritten, and later reads lie further
    // back.
    PackedToken token = last[length];
    for (std::uint64_t end = length; end > 0;) {
        const std::uint64_t start = end - tokenLength(token);
        const PackedToken before = last[start];
        last.set(start, token);
        end = start;
        token = before;
    }
    return blockOf(
        bytes, [&last](std::uint64_t p) { return last[p]; }, costs[length]);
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
            const std::int64_t margin =
                8 * static_cast<std::int64_t>(n - 1) + static_cast<std::int64_t>(rest[p + n].cost) + worst;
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

    return blockOf(
        bytes, [&rest](std::uint64_t p) { return rest[p].token; }, rest[0].cost);
}
