#include "fast_reverse_unpacker.h"

#include <bit>
#include <cstring>

#include "byte_order.h"
#include "compiler.h"
#include "packed_block_format.h"

namespace {

// Reverses the bit order inside each byte. Applied to a word loaded
// little-endian it gives the bit reverse of the same word read big-endian,
// so that the bit the format consumes first lands in the top bit.
std::uint32_t reverseBitsInBytes(std::uint32_t x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    return ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
}

std::uint64_t reverseBitsInBytes(std::uint64_t x) {
    x = ((x >> 1) & 0x5555555555555555u) | ((x & 0x5555555555555555u) << 1);
    x = ((x >> 2) & 0x3333333333333333u) | ((x & 0x3333333333333333u) << 2);
    return ((x >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((x & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

std::uint32_t reverseBits(std::uint32_t x) { return byteSwap32(reverseBitsInBytes(x)); }

// The most bits one token can take: the long literal run's prefix and count
// and 264 bytes of 8 bits. A fast token loads one word whenever fewer bits
// are left than its next field needs, so it loads at most this many words.
constexpr std::int64_t kMostTokenBits = 3 + 8 + 8 * kLongLiteralMax;
constexpr std::int64_t kMostTokenWords = kMostTokenBits / 32 + 2;
// The most output bytes one token stores to: its longest run, and the seven
// above it that a whole-word store rewrites with their own values.
constexpr std::int64_t kMostTokenBytes = kLongLiteralMax + 7;
// Bytes of words the bit buffer can hold that the plain decoder has not
// fetched yet (two whole words of 64 bits).
constexpr std::int64_t kAheadBytes = 2 * kPackedWordSize;
// A fast token reads up to 16 bytes from the farthest a copy can reach
// above the next byte to write; below this distance from the end of the
// output area the copies' source checks are left to the careful way.
constexpr std::int64_t kTopMargin = kLongCopyOffsetMax + 16;

// The low `count` (1 to 8) bytes of a little-endian word.
ALWAYS_INLINE inline std::uint64_t lowBytes(std::uint64_t word, std::int64_t count) {
    return word & (~std::uint64_t{0} >> (64 - 8 * count));
}

// `word` moved up by `count` (1 to 8) bytes.
ALWAYS_INLINE inline std::uint64_t shiftUpBytes(std::uint64_t word, std::int64_t count) {
    return (word << (8 * count - 1)) << 1;
}

// The copy tokens' shapes by their first three bits (reading order), for
// prefixes 2 to 6: bits taken in all, then the count (a constant, or 1 + the
// eight bits after the prefix) and the offset (the last bits taken).
struct CopyShape {
    std::uint8_t bits;
    std::uint8_t countBase;
    std::uint8_t countMask;
    std::uint16_t offsetMask;
};
constexpr CopyShape kCopyShapes[8] = {
    {0, 0, 0, 0},
    {0, 0, 0, 0},  // literal runs
    {2 + 8, 2, 0, 0xFF},
    {2 + 8, 2, 0, 0xFF},           // 0 1 offset:8
    {3 + 9, 3, 0, 0x1FF},          // 1 00 offset:9
    {3 + 10, 4, 0, 0x3FF},         // 1 01 offset:10
    {3 + 8 + 12, 1, 0xFF, 0xFFF},  // 1 10 n:8 offset:12
    {0, 0, 0, 0},                  // long literal run
};

// The decoder's working state. Fields are in `bits` from the top down in
// the order the format consumes them, so an n-bit field, most significant
// bit first, is `bits >> (64 - n)`; the `bitCount` bits at the top are
// valid and every bit below them is zero. inPos is the next word to load
// and outPos the next byte to write, both moving downward as in `unpack`.
//
// Two ways of decoding a token share this state:
// - the careful way loads a word exactly when its first bit is needed, and
//   writes each literal byte before reading the next one, so every word is
//   read at the very moment the plain decoder fetches it (`bitCount` stays
//   under 32 there: only bits of fetched words are held);
// - the fast way loads whole words ahead and stores whole words. It runs
//   only where no token can fail: every word it can load lies inside the
//   block, every token's writes and every copy's source fit in the output
//   area, and, when input and output share memory, the token's writes
//   cannot reach a word it holds ahead of the plain decoder. Before the
//   careful way takes over (and at the end), the words held ahead are
//   handed back: inPos moves up and the checksum unfolds them again.
struct Decoder {
    const std::uint8_t* input;
    std::int64_t inBegin, inEnd;
    std::uint8_t* output;
    std::int64_t outBegin, outEnd;
    // Added to an output position, gives the input position of the same
    // byte; only used when the two areas overlap.
    std::int64_t outputToInput;
    bool overlapping;

    std::uint64_t bits = 0;
    std::int64_t bitCount = 0;
    std::int64_t inPos;
    std::int64_t outPos = 0;
    std::uint32_t checksum = 0;
    bool failed = false;

    // The plain decoder's fetch: a word not wholly inside the block fails the
    // run, reads as 0 and leaves inPos where it is.
    std::uint32_t fetchWord() {
        if (inPos < inBegin || inPos + 4 > inEnd) {
            failed = true;
            return 0;
        }
        const std::uint32_t word = loadU32BE(input + inPos);
        inPos -= 4;
        return word;
    }

    ALWAYS_INLINE std::uint32_t take(int n) {
        const auto value = static_cast<std::uint32_t>(bits >> (64 - n));
        bits <<= n;
        bitCount -= n;
        return value;
    }

    // --- the careful way ---

    std::uint32_t takeCareful(int n) {
        if (bitCount < n) {
            const std::uint32_t word = fetchWord();
            checksum ^= word;
            bits |= std::uint64_t{reverseBits(word)} << (32 - bitCount);
            bitCount += 32;
        }
        return take(n);
    }

    void literalsCareful(std::int64_t count) {
        if (outPos >= outEnd || outPos - count + 1 < outBegin) {
            failed = true;
            return;
        }
        while (count-- > 0) output[outPos--] = static_cast<std::uint8_t>(takeCareful(8));
    }

    // Byte by byte from high positions to low, so that an offset below the
    // count repeats what the copy has just written.
    void copyCareful(std::int64_t offset, std::int64_t count) {
        if (outPos + offset >= outEnd || outPos - count + 1 < outBegin) {
            failed = true;
            return;
        }
        for (; count > 0; --count, --outPos) output[outPos] = output[outPos + offset];
    }

    void tokenCareful() {
        if (takeCareful(1) == 0) {
            if (takeCareful(1) == 0) {
                literalsCareful(takeCareful(3) + 1);
            } else {
                copyCareful(takeCareful(8), 2);
            }
            return;
        }
        switch (takeCareful(2)) {
        case 0: copyCareful(takeCareful(9), 3); break;
        case 1: copyCareful(takeCareful(10), 4); break;
        case 2: {
            const std::int64_t count = takeCareful(8) + 1;  // the count comes before the offset
            copyCareful(takeCareful(12), count);
            break;
        }
        default: literalsCareful(takeCareful(8) + kLongLiteralMin); break;
        }
    }

    // --- the fast way ---
    //
    // `recent` holds the eight bytes above the next one to write, as a
    // little-endian word. A token of up to eight bytes becomes one store of
    // eight bytes at its lowest: its own bytes, then as many of `recent`'s
    // as fill the word, rewritten with the values they already have. The
    // bytes below the token are never touched, and no store has to wait
    // for a load of bytes just stored.

    ALWAYS_INLINE bool fastAllowed() const {
        if (outPos - kMostTokenBytes + 1 < outBegin || outPos + kTopMargin >= outEnd) return false;
        return fastInputAllowed();
    }

    // The conditions of the fast way that the tokens themselves can break
    // (positions only move down). The token's words and the one below them,
    // read (not yet used) when the last of them goes in, must be inside the
    // block; in place, that word too lies below every byte the token writes.
    ALWAYS_INLINE bool fastInputAllowed() const {
        if (inPos - 4 * kMostTokenWords < inBegin) return false;
        if (!overlapping) return true;
        const std::int64_t writeTop = outPos + 7 + outputToInput;
        return writeTop < inBegin || writeTop - kMostTokenBytes + 1 >= inPos + 4 + kAheadBytes;
    }

    // The word at inPos, loaded and bit-reversed before it is needed, so
    // that a refill only shifts it in; only the fast way keeps it current.
    std::uint32_t nextWord = 0;
    std::uint32_t nextReversed = 0;

    ALWAYS_INLINE void loadNextWord() {
        const std::uint32_t raw = loadU32LE(input + inPos);
        nextWord = byteSwap32(raw);
        nextReversed = reverseBitsInBytes(raw);
    }

    // Leaves at least `n` (up to 32) bits in the buffer; the words are
    // inside the block.
    ALWAYS_INLINE void refill(std::int64_t n) {
        if (bitCount >= n) return;
        checksum ^= nextWord;
        bits |= std::uint64_t{nextReversed} << (32 - bitCount);
        bitCount += 32;
        inPos -= 4;
        loadNextWord();
    }

    // Hands back the words held ahead of the plain decoder.
    void returnWordsAhead() {
        while (bitCount >= 32) {
            inPos += 4;
            checksum ^= loadU32BE(input + inPos);
            bitCount -= 32;
            bits &= ~(~std::uint64_t{0} >> bitCount);
        }
    }

    // The lowest `count` (1 to 8) bytes of the run or copy, the top ones of
    // `word`, stored with the bytes of `recent` above them.
    ALWAYS_INLINE void storeLowest(std::uint64_t word, std::int64_t count, std::uint64_t& recent) {
        outPos -= count;
        recent = lowBytes(word, count) | shiftUpBytes(recent, count);
        storeU64LE(output + outPos + 1, recent);
    }

    // Literals come four at a time from a field of 32 bits: its top byte is
    // the first literal and goes to the highest address, which makes the
    // field a little-endian number at the lowest one.
    // A long run goes eight bytes a word pair: the bits held stay as many,
    // the two words' bits come in under them and as many go out on top.
    ALWAYS_INLINE void literalsFast(std::int64_t count, std::uint64_t& recent) {
        if (count > 8) {
            const std::int64_t held = bitCount;  // under 64
            std::uint64_t wordsFolded = 0;
            for (; count > 8; count -= 8) {
                const std::uint64_t raw = loadU64LE(input + inPos - 4);  // the words at inPos and below
                wordsFolded ^= raw;
                const std::uint64_t fresh = reverseBitsInBytes(raw);
                const std::uint64_t field = bits | (fresh >> held);
                bits = (fresh << 1) << (63 - held);
                storeU64LE(output + outPos - 7, field);
                recent = field;
                outPos -= 8;
                inPos -= 8;
            }
            checksum ^= byteSwap32(static_cast<std::uint32_t>(wordsFolded ^ (wordsFolded >> 32)));
            loadNextWord();
        }
        for (; count > 4; count -= 4) {
            refill(32);
            const std::uint32_t field = take(32);
            storeU32LE(output + outPos - 3, field);
            recent = (recent << 32) | field;
            outPos -= 4;
        }
        refill(8 * count);
        storeLowest(take(static_cast<int>(8 * count)), count, recent);
    }

    // A copy of up to 16 bytes whose source lies wholly above it, in two
    // stores of eight and no branch on its count: the lower eight bytes, and
    // the ones above them where the count is over eight (else the lower
    // eight again). Each is filled up with the bytes above the copy.
    ALWAYS_INLINE void shortCopyFast(std::int64_t offset, std::int64_t count, std::uint64_t& recent) {
        outPos -= count;
        std::uint8_t* const low = output + outPos + 1;
        const std::uint64_t lower = loadU64LE(low + offset);
        const std::uint64_t upper = loadU64LE(low + offset + 8);
        const bool overEight = count > 8;
        const std::int64_t lowerCount = overEight ? 8 : count;
        const std::int64_t upperCount = overEight ? count - 8 : 8;
        const std::uint64_t upperWord = lowBytes(upper, upperCount) | shiftUpBytes(recent, upperCount);
        recent = lowBytes(lower, lowerCount) | shiftUpBytes(recent, lowerCount);
        storeU64LE(overEight ? low + 8 : low, overEight ? upperWord : recent);
        storeU64LE(low, recent);
    }

    // Copies of more than 16 bytes, or from fewer bytes above than the
    // count. Bytes go from high positions to low, each from `offset` above,
    // so an offset below the count repeats what the copy has just written.
    void longCopyFast(std::int64_t offset, std::int64_t count, std::uint64_t& recent) {
        const std::int64_t top = outPos;  // highest byte of the copy
        outPos -= count;
        std::uint8_t* const low = output + outPos + 1;  // lowest byte of the copy
        if (offset >= count) {                          // source and copy apart: any order, 16 bytes at a time
            const std::uint8_t* const from = low + offset;
            recent = loadU64LE(from);
            for (std::int64_t k = 0; k < count - 16; k += 16) std::memcpy(low + k, from + k, 16);
            std::memcpy(low + count - 16, from + count - 16, 16);
            return;
        }
        if (offset == 0) {  // each byte onto itself
            recent = loadU64LE(low);
            return;
        }
        if (offset == 1 || offset == 2 || offset == 4) {
            // A period that divides eight: the eight bytes at the top of the
            // copy are `recent`'s lowest `offset` bytes over and over, and so
            // are the eight below them; the lowest eight start where the
            // period's phase puts them.
            constexpr std::uint64_t kRepeat[5] = {0, 0x0101010101010101u, 0x0001000100010001u, 0, 0x0000000100000001u};
            const std::uint64_t pattern = lowBytes(recent, offset) * kRepeat[offset];
            const std::uint64_t lowest = std::rotl(pattern, static_cast<int>(8 * (count & 7)));
            if (count <= 8) {
                outPos = top;
                storeLowest(lowest, count, recent);
                return;
            }
            std::uint8_t* to = output + top - 7;
            for (std::int64_t left = count; left > 8; left -= 8, to -= 8) storeU64LE(to, pattern);
            storeU64LE(low, lowest);
            recent = lowest;
            return;
        }
        // A repeat of a period under eight is widened to a multiple of it of
        // at least eight bytes once its first bytes are in place; then eight
        // bytes at a time from high to low keep the byte-by-byte meaning.
        std::uint8_t* to = output + top;
        std::int64_t left = count;
        std::int64_t stride = offset;
        if (offset < 8) {
            stride = offset * ((8 + offset - 1) / offset);
            const std::int64_t first = stride < left ? stride : left;
            for (std::int64_t k = 0; k < first; ++k, --to) to[0] = to[offset];
            left -= first;
        }
        for (; left > 8; left -= 8, to -= 8) std::memcpy(to - 7, to - 7 + stride, 8);
        // The last eight bytes of the copy, from `stride` above, where that
        // keeps the period (the bytes they come from are the copy's own).
        if (left > 0 && count >= 8 + stride - offset) {
            recent = loadU64LE(low + stride);
            storeU64LE(low, recent);
            return;
        }
        for (; left > 0; --left, --to) to[0] = to[offset];
        recent = loadU64LE(low);
    }

    // One token where none can fail (see fastAllowed): no bounds checks.
    ALWAYS_INLINE void tokenFast(std::uint64_t& recent) {
        refill(32);  // a whole prefix with the fields of any copy
        const auto prefix = static_cast<unsigned>(bits >> 61);
        if (prefix - 2 < 5) {
            const CopyShape shape = kCopyShapes[prefix];
            const std::int64_t count = shape.countBase + ((bits >> 53) & shape.countMask);
            const auto offset = static_cast<std::int64_t>((bits >> (64 - shape.bits)) & shape.offsetMask);
            bits <<= shape.bits;
            bitCount -= shape.bits;
            if (count <= 16 && offset >= count) [[likely]] {
                shortCopyFast(offset, count, recent);
            } else {
                longCopyFast(offset, count, recent);
            }
            return;
        }
        if (prefix != 7) {  // 0 0 n:3
            const std::int64_t count = ((bits >> 59) & 7) + 1;
            take(5);
            literalsFast(count, recent);
        } else {  // 1 11 n:8
            take(3);
            literalsFast(take(8) + kLongLiteralMin, recent);
        }
    }

    // Fast tokens as long as they are allowed, on a copy of the state held
    // in registers: through `this`, every byte stored to the output could
    // alias a field and force it back to memory.
    void fastTokens() {
        Decoder local = *this;
        local.loadNextWord();
        std::uint64_t recent = loadU64LE(local.output + local.outPos + 1);
        const std::int64_t outLow = local.outBegin + kMostTokenBytes - 1;
        if (local.overlapping) {
            do {
                local.tokenFast(recent);
            } while (local.outPos >= outLow && local.fastInputAllowed());
        } else {
            // Apart, only the words left in the block bound the run: one
            // comparison a token instead of the in-place checks.
            const std::int64_t inLow = local.inBegin + 4 * kMostTokenWords;
            do {
                local.tokenFast(recent);
            } while (local.outPos >= outLow && local.inPos >= inLow);
        }
        *this = local;
    }

    // The plain decoder's bit buffer for the bits still held: the next bit
    // at bit 0 and the marker just above the last one.
    std::uint32_t plainBitBuffer() const {
        return reverseBits(static_cast<std::uint32_t>(bits >> 32)) | (1u << bitCount);
    }
};

bool areasOverlap(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b, std::uint32_t bLength) {
    const auto aBegin = reinterpret_cast<std::uintptr_t>(a);
    const auto bBegin = reinterpret_cast<std::uintptr_t>(b);
    return aLength != 0 && bLength != 0 && aBegin < bBegin + bLength && bBegin < aBegin + aLength;
}

}  // namespace

bool unpackFast(ReverseUnpacker& state, const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
                std::uint32_t outputLength) {
    Decoder d;
    d.input = input;
    d.inBegin = 0;
    d.inEnd = inputLength;
    d.output = output;
    d.outBegin = 0;
    d.outEnd = outputLength;
    d.overlapping = areasOverlap(input, inputLength, output, outputLength);
    d.outputToInput = d.overlapping ? static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(output) -
                                                                reinterpret_cast<std::uintptr_t>(input))
                                    : 0;
    d.inPos = d.inEnd - 4;

    // The trailer, as the plain decoder reads it.
    const std::uint32_t unpackedLength = d.fetchWord();
    d.outPos = d.outBegin + std::int64_t{unpackedLength} - 1;
    d.checksum = d.fetchWord();
    const std::uint32_t firstBitWord = d.fetchWord();
    d.checksum ^= firstBitWord;
    // The first bit word's data bits lie under its highest set bit (none when
    // it is 0 or 1).
    const int firstDataBits = firstBitWord == 0 ? 0 : 31 - __builtin_clz(firstBitWord);
    d.bitCount = firstDataBits;
    if (firstDataBits != 0) {
        d.bits = std::uint64_t{reverseBits(firstBitWord & ((1u << firstDataBits) - 1))} << 32;
    }

    const bool anyToken = d.outPos >= d.outBegin && !d.failed;
    while (d.outPos >= d.outBegin && !d.failed) {
        if (d.fastAllowed()) {
            d.fastTokens();
        } else {
            d.returnWordsAhead();
            d.tokenCareful();
        }
    }
    d.returnWordsAhead();

    state.checksum = d.checksum;
    state.bitBuffer = anyToken ? d.plainBitBuffer() : firstBitWord;
    state.outPos = d.outPos;
    state.inPos = d.inPos;
    state.failed = d.failed;
    state.input = input;
    state.inBegin = d.inBegin;
    state.inEnd = d.inEnd;
    state.output = output;
    state.outBegin = d.outBegin;
    state.outEnd = d.outEnd;
    return !d.failed && d.checksum == 0;
}
