#include "lzss_decoder.h"

#include <cstring>

#include "byte_order.h"
#include "lzss_format.h"

LzssResult startLzssResult(const std::uint8_t* block, std::uint32_t blockLength, bool zeroFilled,
                           std::uint32_t maxLength, std::uint32_t& decodedLength) {
    LzssResult result;
    decodedLength = 0;
    if (blockLength < kLzssLengthFieldSize) {
        result.status = LzssStatus::BlockEnded;
        return result;
    }
    decodedLength = loadU32LE(block);
    if (decodedLength > maxLength) {
        decodedLength = 0;
        result.status = LzssStatus::TooLong;
        return result;
    }
    if (decodedLength == 0) return result;

    result.bytes = zeroFilled ? allocateZeroed(decodedLength) : allocateUninitialized(decodedLength);
    if (!result.bytes) result.status = LzssStatus::OutOfMemory;
    return result;
}

LzssResult decodeLzss(const std::uint8_t* block, std::uint32_t blockLength) {
    std::uint32_t decodedLength = 0;
    LzssResult result = startLzssResult(block, blockLength, true, UINT32_MAX, decodedLength);
    if (!result.bytes) return result;
    std::uint8_t* const out = result.bytes.get();

    // inPos: next stream byte of the block, moving forward up to blockLength.
    // outPos: bytes decoded so far, moving forward up to decodedLength.
    // windowPos: where the next decoded byte goes in the window, modulo 4096.
    // flags: the current flag byte in bits 0..7, shifted right once per
    // token; the ones above it (bits 8..15 when loaded) run out after eight
    // tokens, and a clear bit 8 asks for the next flag byte.
    std::uint8_t window[kLzssWindowSize];
    std::memset(window, kLzssInitialFill, kLzssFirstWritePosition);
    std::memset(window + kLzssFirstWritePosition, 0, kLzssWindowSize - kLzssFirstWritePosition);
    std::uint32_t inPos = kLzssLengthFieldSize;
    std::uint32_t outPos = 0;
    std::uint32_t windowPos = kLzssFirstWritePosition;
    std::uint32_t flags = 0;

    while (outPos < decodedLength) {
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (inPos == blockLength) break;
            flags = block[inPos++] | 0xFF00u;
        }
        if (flags & 1) {
            if (inPos == blockLength) break;
            const std::uint8_t literal = block[inPos++];
            out[outPos++] = literal;
            window[windowPos] = literal;
            windowPos = (windowPos + 1) & kLzssWindowMask;
        } else {
            if (blockLength - inPos < 2) break;
            const std::uint32_t b0 = block[inPos++];
            const std::uint32_t b1 = block[inPos++];
            const std::uint32_t position = b0 | ((b1 >> 4) << 8);
            const std::uint32_t length = (b1 & 0x0F) + kLzssMinimumReference;
            // Byte by byte, each read after the previous store: an overlap
            // with the write position repeats what this reference produced.
            for (std::uint32_t k = 0; k < length && outPos < decodedLength; ++k) {
                const std::uint8_t byte = window[(position + k) & kLzssWindowMask];
                out[outPos++] = byte;
                window[windowPos] = byte;
                windowPos = (windowPos + 1) & kLzssWindowMask;
            }
        }
    }
    result.length = outPos;
    if (outPos < decodedLength) result.status = LzssStatus::BlockEnded;
    return result;
}
