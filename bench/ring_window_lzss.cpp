/*
 * Decodes one block in a single pass: the length field sizes a zeroed buffer, then flag bits
 * choose between literals and references. Each decoded byte goes to both the output and the ring,
 * which later references read.
 */
#include "ring_window_lzss.h"

#include <cstring>

#include "byte_order.h"
#include "lzss_format.h"

LzssResult decodeLzssThroughRing(const std::uint8_t* block, std::uint32_t blockLength) {
    LzssResult result;
    if (blockLength < kLzssLengthFieldSize) {
        result.status = LzssStatus::BlockEnded;
        return result;
    }
    const std::uint32_t n = loadU32LE(block);
    if (n == 0) return result;
    result.bytes = allocateZeroed(n);
    if (!result.bytes) {
        result.status = LzssStatus::OutOfMemory;
        return result;
    }
    std::uint8_t* out = result.bytes.get();
    std::uint8_t ring[kLzssWindowSize];
    std::memset(ring, kLzssInitialFill, kLzssFirstWritePosition);
    std::memset(ring + kLzssFirstWritePosition, 0, kLzssWindowSize - kLzssFirstWritePosition);
    std::uint32_t r = kLzssFirstWritePosition;
    std::uint32_t in = kLzssLengthFieldSize;
    std::uint32_t done = 0;
    std::uint32_t flags = 0;
    for (;;) {
        // The 0xFF00 marker counts tokens: bit 8 stays set through seven shifts and clears on the
        // eighth, so the next flag byte is loaded.
        if (((flags >>= 1) & 0x100) == 0) {
            if (in >= blockLength) break;
            flags = block[in++] | 0xFF00u;
        }
        if (flags & 1) {
            if (in >= blockLength) break;
            const std::uint8_t c = block[in++];
            out[done++] = c;
            ring[r++] = c;
            r &= kLzssWindowMask;
            if (done == n) break;
        } else {
            if (in + 2 > blockLength) break;
            std::uint32_t i = block[in++];
            std::uint32_t j = block[in++];
            // Bytes 0x34, 0x12 give position 0x134 and length 2 plus the minimum.
            i |= (j & 0xF0) << 4;
            j = (j & 0x0F) + kLzssMinimumReference;
            for (std::uint32_t k = 0; k < j && done < n; ++k) {
                // Reading after each store lets a reference repeat bytes it has just written.
                const std::uint8_t c = ring[(i + k) & kLzssWindowMask];
                out[done++] = c;
                ring[r++] = c;
                r &= kLzssWindowMask;
            }
            if (done == n) break;
        }
    }
    result.length = done;
    // Bytes past `done` keep their allocated zeros.
    if (done < n) result.status = LzssStatus::BlockEnded;
    return result;
}
