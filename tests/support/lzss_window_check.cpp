/*
 * Walks an LZSS block's flag bytes, literals and references without decoding any output, since a
 * count of decoded bytes is enough to tell which window positions are filled.
 */
#include "lzss_window_check.h"

#include "byte_order.h"

bool lzssReadsOnlyDefinedWindow(const std::uint8_t* block, std::size_t size) {
    if (size < 4) return true;
    const std::uint64_t total = loadU32LE(block);
    std::uint64_t written = 0;  // decoded bytes; byte k goes to window position (4078 + k) mod 4096
    std::size_t at = 4;
    for (unsigned flags = 0, left = 0; written < total;) {
        if (left == 0) {
            // A block that ends early passes, as no reference read so far broke the rule.
            if (at >= size) return true;
            flags = block[at++];
            left = 8;
        }
        const bool literal = flags & 1;
        flags >>= 1;
        --left;
        if (literal) {
            if (at >= size) return true;
            ++at;
            ++written;
            continue;
        }
        if (at + 2 > size) return true;
        const std::uint32_t position = block[at] | ((block[at + 1] >> 4) << 8);
        const std::uint32_t length = (block[at + 1] & 0x0F) + 3;
        at += 2;
        for (std::uint32_t m = 0; m < length && written < total; ++m, ++written) {
            // The count grows during the copy, so a reference may read its own output: at the
            // start, position 4077 passes but 4078 fails.
            const std::uint32_t q = (position + m) & 0xFFF;
            // Position q >= 4078 first receives byte q - 4078.
            if (q >= 0xFEE && written <= q - 0xFEE) return false;
        }
    }
    return true;
}
