#include "fast_lzss_decoder.h"

#include <bit>
#include <cstring>

#include "byte_order.h"
#include "lzss_format.h"

namespace {

// The window is not kept apart: the last 4096 bytes of output are the
// window, and a reference's window position turns into a distance back from
// the write position. Output byte i went to window position 4078 + i (modulo
// 4096), so at `outPos` bytes decoded, position p holds the byte written
// `distance` bytes ago, a distance of 1 to 4096 that stays the same for
// every byte of the reference. A distance reaching before the first output
// byte reads the start-up contents instead.
std::uint32_t distanceBack(std::uint32_t outPos, std::uint32_t position) {
    const std::uint32_t distance = (outPos + kLzssFirstWritePosition - position) & kLzssWindowMask;
    return distance == 0 ? kLzssWindowSize : distance;
}

// Worst case of one flag group: its flag byte and eight two-byte
// references in, plus the eight bytes a run of literals copies from the
// stream; eight longest references out, plus the bytes past its end that
// the last copy may store: 16 at most (later output overwrites them, and a
// block that ends early has them cleared again).
constexpr std::uint32_t kWideCopyStore = 16;
constexpr std::uint32_t kGroupInput = 1 + kLzssTokensPerFlagByte * 2 + 8;
constexpr std::uint32_t kGroupOutput = kLzssTokensPerFlagByte * kLzssMaximumReference + kWideCopyStore;

// Decoded-so-far state: inPos is the next stream byte, outPos the number of
// bytes decoded, both moving forward.
struct Decoder {
    const std::uint8_t* block;
    std::uint32_t blockLength;
    std::uint8_t* out;
    std::uint32_t decodedLength;
    std::uint32_t inPos = kLzssLengthFieldSize;
    std::uint32_t outPos = 0;

    // Whole flag groups without a bound check: runs while the worst case of
    // a group fits in the input and output left, and while every reference
    // stays inside the output (4096 bytes decoded). Copies go eight bytes at
    // a time.
    void fastGroups() {
        // Locals, not members: a byte store could alias a member and force
        // it back to memory on every byte.
        const std::uint8_t* const in = block;
        std::uint8_t* const dst0 = out;
        std::uint32_t inNext = inPos;
        std::uint32_t outNext = outPos;
        while (outNext >= kLzssWindowSize && blockLength - inNext >= kGroupInput &&
               decodedLength - outNext >= kGroupOutput) {
            // Bit t set: token t is a reference; the bit above the `left`
            // tokens still to do ends the group. Each
            // step copies the run of literals before the next reference with
            // one eight-byte copy, then does that reference.
            std::uint32_t references = (~std::uint32_t{in[inNext++]} & 0xFFu) | 0x100u;
            for (std::uint32_t left = kLzssTokensPerFlagByte;;) {
                const auto run = static_cast<std::uint32_t>(std::countr_zero(references));
                std::memcpy(dst0 + outNext, in + inNext, 8);
                outNext += run;
                inNext += run;
                if (run == left) break;
                references >>= run + 1;
                left -= run + 1;
                const std::uint32_t b0 = in[inNext];
                const std::uint32_t b1 = in[inNext + 1];
                inNext += 2;
                const std::uint32_t length = (b1 & 0x0F) + kLzssMinimumReference;
                const std::uint32_t distance = distanceBack(outNext, b0 | ((b1 >> 4) << 8));
                std::uint8_t* dst = dst0 + outNext;
                const std::uint8_t* src = dst - distance;
                outNext += length;
                if (distance >= 8) {
                    std::memcpy(dst, src, 8);
                    std::memcpy(dst + 8, src + 8, 8);
                    if (length > 16) std::memcpy(dst + 16, src + 16, 8);
                } else if ((distance & (distance - 1)) == 0) {
                    // A period of 1, 2 or 4 bytes divides eight: one word of
                    // it, built from the period's bytes in a register, fills
                    // every eight bytes without waiting on bytes just stored.
                    constexpr std::uint64_t kRepeat[5] = {0, 0x0101010101010101u, 0x0001000100010001u, 0,
                                                          0x0000000100000001u};
                    const std::uint64_t period = loadU64LE(src) & (~std::uint64_t{0} >> (64 - 8 * distance));
                    const std::uint64_t pattern = period * kRepeat[distance];
                    storeU64LE(dst, pattern);
                    storeU64LE(dst + 8, pattern);
                    if (length > 16) storeU64LE(dst + 16, pattern);
                } else {
                    // A period of 3, 5, 6 or 7 bytes: its first eight bytes
                    // are the period doubled up in a register, then eight at
                    // a time from a whole number of periods (eight or more)
                    // back.
                    std::uint64_t pattern = loadU64LE(src) & (~std::uint64_t{0} >> (64 - 8 * distance));
                    for (std::uint32_t have = distance; have < 8; have *= 2) pattern |= pattern << (8 * have);
                    storeU64LE(dst, pattern);
                    const std::uint32_t stride = distance * ((8 + distance - 1) / distance);
                    if (length > 8) std::memcpy(dst + 8, dst + 8 - stride, 8);
                    if (length > 16) std::memcpy(dst + 16, dst + 16 - stride, 8);
                }
                if (left == 0) break;
            }
        }
        inPos = inNext;
        outPos = outNext;
    }

    // One flag group, or what is left of it, with every bound checked.
    // Gives false when the block ran out.
    bool carefulGroup() {
        if (inPos == blockLength) return false;
        std::uint32_t flags = block[inPos++];
        for (std::uint32_t token = 0; token < kLzssTokensPerFlagByte && outPos < decodedLength; ++token, flags >>= 1) {
            if (flags & 1) {
                if (inPos == blockLength) return false;
                out[outPos++] = block[inPos++];
                continue;
            }
            if (blockLength - inPos < 2) return false;
            const std::uint32_t b0 = block[inPos];
            const std::uint32_t b1 = block[inPos + 1];
            inPos += 2;
            const std::uint32_t position = b0 | ((b1 >> 4) << 8);
            std::uint32_t length = (b1 & 0x0F) + kLzssMinimumReference;
            if (length > decodedLength - outPos) length = decodedLength - outPos;
            const std::uint32_t distance = distanceBack(outPos, position);
            for (std::uint32_t k = 0; k < length; ++k, ++outPos) {
                // Before the first output byte: positions 4078..4095 start as
                // zeros, the rest as spaces.
                out[outPos] = outPos >= distance                                              ? out[outPos - distance]
                              : ((position + k) & kLzssWindowMask) >= kLzssFirstWritePosition ? 0
                                                                                              : kLzssInitialFill;
            }
        }
        return true;
    }
};

// Decodes the block's tokens into `out`, exactly `decodedLength` bytes of
// it and never a byte past them (the wide copies stay inside while a whole
// group's worst case fits); the bytes a block that ends early leaves are
// zeroed. Gives the bytes decoded.
std::uint32_t decodeTokens(const std::uint8_t* block, std::uint32_t blockLength, std::uint8_t* out,
                           std::uint32_t decodedLength) {
    Decoder d{block, blockLength, out, decodedLength};
    bool blockEnded = false;
    while (d.outPos < decodedLength && !blockEnded) {
        d.fastGroups();
        blockEnded = d.outPos < decodedLength && !d.carefulGroup();
    }
    // Clears what wide copies wrote past the last byte decoded.
    if (d.outPos < decodedLength) std::memset(d.out + d.outPos, 0, decodedLength - d.outPos);
    return d.outPos;
}

}  // namespace

LzssResult decodeLzssFast(const std::uint8_t* block, std::uint32_t blockLength) {
    return decodeLzssFastUpTo(block, blockLength, UINT32_MAX);
}

LzssResult decodeLzssFastUpTo(const std::uint8_t* block, std::uint32_t blockLength, std::uint32_t maxLength) {
    // Every byte up to N is written, or zeroed when the block ends early.
    std::uint32_t decodedLength = 0;
    LzssResult result = startLzssResult(block, blockLength, false, maxLength, decodedLength);
    if (!result.bytes) return result;
    result.length = decodeTokens(block, blockLength, result.bytes.get(), decodedLength);
    if (result.length < decodedLength) result.status = LzssStatus::BlockEnded;
    return result;
}

LzssStatus decodeLzssFastInto(const std::uint8_t* block, std::uint32_t blockLength, std::uint8_t* out,
                              std::uint32_t capacity, std::uint32_t& length) {
    length = 0;
    if (blockLength < kLzssLengthFieldSize) return LzssStatus::BlockEnded;
    const std::uint32_t decodedLength = loadU32LE(block);
    if (decodedLength > capacity) return LzssStatus::TooLong;
    length = decodeTokens(block, blockLength, out, decodedLength);
    return length < decodedLength ? LzssStatus::BlockEnded : LzssStatus::Complete;
}
