#include "fast_reverse_unpacker.h"

#include <bit>
#include <cstring>

#include "packed_block_format.h"
#include "support.h"

namespace {

// Reverses the bit order inside each byte. Applied to a word loaded
// little-endian it gives the bit reverse of the same word read big-endian,
// so that the bit the format consumes first lands in the top bit.
std::uint32_t reverseBitsInBytes(std::uint32_t x) {
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    return ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
}

std::uint32_t reverseBits(std::uint32_t x) {
    return __builtin_bswap32(reverseBitsInBytes(x));
}

std::uint32_t loadLE32(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

void storeLE32(std::uint8_t* bytes, std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, sizeof word);
}

std::uint64_t loadLE64(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

void storeLE64(std::uint8_t* bytes, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

// The most bits one token can take: the long literal run's prefix and count
// and 264 bytes of 8 bits. A fast token refills one word whenever 32 bits or
// fewer are left, so it loads at most this many words.
constexpr std::int64_t kMostTokenBits = 3 + 8 + 8 * kLongLiteralMax;
constexpr std::int64_t kMostTokenWords = kMostTokenBits / 32 + 2;
// The most output bytes one token stores to: its longest run, and the seven
// below it that a merged last step rewrites with their own values.
constexpr std::int64_t kMostTokenBytes = kLongLiteralMax + 7;
// Bytes of words the bit buffer can hold that the plain decoder has not
// fetched yet (two whole words of 64 bits).
constexpr std::int64_t kAheadBytes = 2 * kPackedWordSize;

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
// - the fast way loads whole words ahead and decodes literal runs four bytes
//   at a time. It runs only while every word it can load lies inside the
//   block, and, when input and output share memory, while the token's
//   writes cannot reach a word it holds ahead of the plain decoder. Before
//   the careful way takes over (and at the end), the words held ahead are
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

    // --- the fast way ---

    [[gnu::always_inline]] bool fastAllowed() const {
        if (inPos - 4 * (kMostTokenWords - 1) < inBegin) return false;
        if (!overlapping) return true;
        const std::int64_t writeTop = outPos + outputToInput;
        return writeTop < inBegin || writeTop - kMostTokenBytes + 1 >= inPos + 4 + kAheadBytes;
    }

    // Leaves more than 32 bits in the buffer; the word is inside the block.
    [[gnu::always_inline]] void refill() {
        if (bitCount > 32) return;
        const std::uint32_t raw = loadLE32(input + inPos);
        checksum ^= __builtin_bswap32(raw);
        bits |= std::uint64_t{reverseBitsInBytes(raw)} << (32 - bitCount);
        bitCount += 32;
        inPos -= 4;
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

    [[gnu::always_inline]] std::uint32_t take(int n) {
        const auto value = static_cast<std::uint32_t>(bits >> (64 - n));
        bits <<= n;
        bitCount -= n;
        return value;
    }

    [[gnu::always_inline]] std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(bits >> (64 - n)); }

    // --- shared by both ways ---

    [[gnu::always_inline]] bool literalsFit(std::int64_t count) {
        if (outPos >= outEnd || outPos - count + 1 < outBegin) {
            failed = true;
            return false;
        }
        return true;
    }

    void literalsCareful(std::int64_t count) {
        if (!literalsFit(count)) return;
        while (count-- > 0) output[outPos--] = static_cast<std::uint8_t>(takeCareful(8));
    }

    // Literals come four at a time from a field of 32 bits: its top byte is
    // the first literal and goes to the highest address, which makes the
    // field a little-endian number at the lowest one. A tail of one to
    // three is merged into the four bytes ending at the next position to
    // write, so that the bytes below the run keep their value.
    [[gnu::always_inline]] void literalsFast(std::int64_t count) {
        if (!literalsFit(count)) return;
        for (; count >= 4; count -= 4) {
            refill();
            storeLE32(output + outPos - 3, take(32));
            outPos -= 4;
        }
        if (count == 0) return;
        refill();
        const auto bitsBelow = static_cast<int>(8 * (4 - count));
        const std::uint32_t field = take(static_cast<int>(8 * count));
        if (outPos - 3 >= outBegin) {
            std::uint8_t* const at = output + outPos - 3;
            const std::uint32_t keep = (1u << bitsBelow) - 1;
            storeLE32(at, (field << bitsBelow) | (loadLE32(at) & keep));
            outPos -= count;
        } else {
            for (int shift = static_cast<int>(8 * (count - 1)); shift >= 0; shift -= 8) {
                output[outPos--] = static_cast<std::uint8_t>(field >> shift);
            }
        }
    }

    // The top `count` (1 to 8) of the eight bytes at `to` become those at
    // `from`; the others keep their value.
    [[gnu::always_inline]] static void mergeEight(std::uint8_t* to, const std::uint8_t* from,
                                                  std::int64_t count) {
        const auto bitsBelow = static_cast<int>(8 * (8 - count));
        const std::uint64_t keep = (std::uint64_t{1} << bitsBelow) - 1;
        storeLE64(to, (loadLE64(from) & ~keep) | (loadLE64(to) & keep));
    }

    // Bytes go from high positions to low, each from `offset` above, so an
    // offset below the count repeats what the copy has just written. Eight
    // bytes at a time keep that meaning once the source lies eight or more
    // above: a repeat of a shorter period is widened to a multiple of it
    // after its first bytes are in place. A last step of fewer than eight
    // is merged into the eight bytes ending at it where they exist, so that
    // nothing outside the copy's own bytes changes.
    [[gnu::always_inline]] void copyFromAhead(std::int64_t offset, std::int64_t count) {
        if (outPos + offset >= outEnd || outPos - count + 1 < outBegin) {
            failed = true;
            return;
        }
        if (offset == 0) {  // each byte onto itself
            outPos -= count;
            return;
        }
        const bool roomBelow = outPos - count + 1 - 7 >= outBegin;
        std::uint8_t* top = output + outPos;  // next byte to write
        outPos -= count;
        if (offset >= 8 && count <= 8 && roomBelow) {  // the most common: one merged step
            mergeEight(top - 7, top - 7 + offset, count);
            return;
        }
        std::int64_t stride = offset;
        if (offset < 8) {
            stride = offset * ((8 + offset - 1) / offset);
            const std::int64_t first = stride < count ? stride : count;
            for (std::int64_t k = 0; k < first; ++k, --top) top[0] = top[offset];
            count -= first;
        }
        for (; count >= 8; count -= 8, top -= 8) std::memcpy(top - 7, top - 7 + stride, 8);
        if (count == 0) return;
        if (roomBelow) {
            mergeEight(top - 7, top - 7 + stride, count);
        } else {
            for (; count > 0; --count, --top) top[0] = top[stride];
        }
    }

    // One token; `fast` says which way its bits are taken.
    template <bool fast>
    [[gnu::always_inline]] void decodeToken() {
        if constexpr (fast) {
            refill();  // more than 32 bits: a whole prefix with its fields
            const std::uint32_t prefix = peek(3);
            switch (prefix) {
            case 0:
            case 1:  // 0 0 n:3
                take(2);
                literalsFast(take(3) + 1);
                return;
            case 2:
            case 3:  // 0 1 offset:8
                take(2);
                copyFromAhead(take(8), 2);
                return;
            case 4:
                take(3);
                copyFromAhead(take(9), 3);
                return;
            case 5:
                take(3);
                copyFromAhead(take(10), 4);
                return;
            case 6: {
                take(3);
                const std::int64_t count = take(8) + 1;  // the count comes before the offset
                copyFromAhead(take(12), count);
                return;
            }
            default:
                take(3);
                literalsFast(take(8) + kLongLiteralMin);
                return;
            }
        } else {
            if (takeCareful(1) == 0) {
                if (takeCareful(1) == 0) {
                    literalsCareful(takeCareful(3) + 1);
                } else {
                    copyFromAhead(takeCareful(8), 2);
                }
                return;
            }
            switch (takeCareful(2)) {
            case 0:
                copyFromAhead(takeCareful(9), 3);
                break;
            case 1:
                copyFromAhead(takeCareful(10), 4);
                break;
            case 2: {
                const std::int64_t count = takeCareful(8) + 1;
                copyFromAhead(takeCareful(12), count);
                break;
            }
            default:
                literalsCareful(takeCareful(8) + kLongLiteralMin);
                break;
            }
        }
    }

    // Fast tokens as long as they are allowed, on a copy of the state held
    // in registers: through `this`, every byte stored to the output could
    // alias a field and force it back to memory.
    void fastTokens() {
        Decoder local = *this;
        while (local.outPos >= local.outBegin && !local.failed && local.fastAllowed()) {
            local.decodeToken<true>();
        }
        *this = local;
    }

    // The plain decoder's bit buffer for the bits still held: the next bit
    // at bit 0 and the marker just above the last one.
    std::uint32_t plainBitBuffer() const {
        return reverseBits(static_cast<std::uint32_t>(bits >> 32)) | (1u << bitCount);
    }
};

bool areasOverlap(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b,
                  std::uint32_t bLength) {
    const auto aBegin = reinterpret_cast<std::uintptr_t>(a);
    const auto bBegin = reinterpret_cast<std::uintptr_t>(b);
    return aLength != 0 && bLength != 0 && aBegin < bBegin + bLength && bBegin < aBegin + aLength;
}

}  // namespace

bool unpackFast(ReverseUnpacker& state, const std::uint8_t* input, std::uint32_t inputLength,
                std::uint8_t* output, std::uint32_t outputLength) {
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
            d.decodeToken<false>();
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
