/*
 * Packs a buffer greedily into either block format, using MatchTrees to find earlier copies of the
 * bytes at each position. packReverseGreedy works on a reversed copy of the input, gathers tokens
 * in StreamBits, and calls block once at the end to form the words, checksum and length.
 * encodeLzssGreedy writes bytes directly, after a prefix that imitates the decoder's starting
 * window. Both enter positions into the trees one by one in ascending order, including those a
 * copy skips over.
 */
#include "greedy_packers.h"

#include <algorithm>

#include "lzss_format.h"
#include "match_finder.h"
#include "packed_block_format.h"

namespace {

// Stream bits in reading order, one per entry, laid out at the end into
// the bit words: the first holds the leftover (count mod 32) under its
// marker, every other one 32.
class StreamBits {
public:
    // The count drops before the shift, so the highest bit goes first: put(0b110, 3) appends 1, 1,
    // 0.
    void put(std::uint32_t value, unsigned bits) {
        while (bits-- > 0) bits_.push_back(((value >> bits) & 1) != 0);
    }
    // With 70 bits, `first` is 6 and there are three words: bits 0 to 5 go into word 0 under the
    // marker 1 << 6, bit 6 starts word 1 and bit 38 starts word 2. With a multiple of 32 bits,
    // word 0 holds the marker alone.
    std::vector<std::uint8_t> block(std::uint32_t unpackedLength) const {
        const std::size_t first = bits_.size() % 32;
        std::vector<std::uint32_t> words(1 + bits_.size() / 32, 0);
        words[0] = 1u << first;
        for (std::size_t t = 0; t < bits_.size(); ++t) {
            if (!bits_[t]) continue;
            if (t < first) {
                words[0] |= 1u << t;
            } else {
                words[1 + (t - first) / 32] |= 1u << ((t - first) % 32);
            }
        }
        std::vector<std::uint8_t> bytes;
        std::uint32_t checksum = 0;
        const auto append = [&](std::uint32_t word) {
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (24 - 8 * i)));
        };
        // Words go out last first, each in big-endian order, while the checksum gathers their XOR.
        for (std::size_t i = words.size(); i-- > 0;) {
            append(words[i]);
            checksum ^= words[i];
        }
        append(checksum);
        append(unpackedLength);
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

// Writes bytes [from, to) as literal tokens, splitting runs above kLongLiteralMax. An empty range
// writes nothing, so two copies may follow each other directly.
void flushLiterals(StreamBits& out, const std::uint8_t* bytes, std::size_t from, std::size_t to) {
    while (from < to) {
        const std::size_t n = std::min<std::size_t>(to - from, kLongLiteralMax);
        if (n <= kShortLiteralMax) {
            out.put(0b00, 2);
            out.put(static_cast<std::uint32_t>(n - 1), 3);
        } else {
            out.put(0b111, 3);
            out.put(static_cast<std::uint32_t>(n - kLongLiteralMin), 8);
        }
        for (std::size_t i = from; i < from + n; ++i) out.put(bytes[i], 8);
        from += n;
    }
}

}  // namespace

std::vector<std::uint8_t> packReverseGreedy(const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> bytes(data, data + length);
    std::reverse(bytes.begin(), bytes.end());  // in the order the decoder produces it
    MatchTrees trees(bytes.data(), length, 4096, kLongCopyOffsetMax);
    StreamBits out;
    // Indexed by both bytes of a pair, the first one in the high half; -1 means not seen yet.
    std::vector<std::int64_t> lastPair(1 << 16, -1);  // latest position of each pair of bytes
    const auto notePair = [&](std::size_t p) {
        if (p + 1 < length) lastPair[(std::size_t{bytes[p]} << 8) | bytes[p + 1]] = static_cast<std::int64_t>(p);
    };
    std::size_t literalsFrom = 0;
    for (std::size_t p = 0; p < length;) {
        std::size_t longest = 0, offset = 0;
        // Each report overwrites the one before, so the last match reported is the one used.
        trees.insert(p, kLongCopyMax, [&](std::size_t found, std::size_t distance) {
            longest = found;
            offset = distance;
        });
        // A 2-byte copy only in its short form; 3 and 4 bytes in theirs when
        // near enough, else the long copy.
        if (longest < 3 && p + 1 < length) {
            // Looked up before p itself is noted, so the distance found is at least 1.
            const std::int64_t previous = lastPair[(std::size_t{bytes[p]} << 8) | bytes[p + 1]];
            if (previous >= 0 && p - static_cast<std::size_t>(previous) <= kCopy2OffsetMax) {
                longest = 2;
                offset = p - static_cast<std::size_t>(previous);
            }
        }
        // A literal is not written yet: it stays in the range from literalsFrom to p until a copy
        // or the end flushes it.
        if (longest < 2) {
            notePair(p);
            ++p;
            continue;
        }
        flushLiterals(out, bytes.data(), literalsFrom, p);
        const auto o = static_cast<std::uint32_t>(offset);
        // Costs 10 bits, against at least 16 for two literal bytes.
        if (longest == 2) {
            out.put(0b01, 2);
            out.put(o, 8);
        } else if (longest == 3 && o <= kCopy3OffsetMax) {
            out.put(0b100, 3);
            out.put(o, 9);
        } else if (longest == 4 && o <= kCopy4OffsetMax) {
            out.put(0b101, 3);
            out.put(o, 10);
        } else {
            out.put(0b110, 3);
            out.put(static_cast<std::uint32_t>(longest - 1), 8);
            out.put(o, 12);
        }
        notePair(p);
        // p was inserted by its own search, so this starts one further on; the skipped positions
        // must be entered for later copies to find them.
        for (std::size_t i = p + 1; i < p + longest; ++i) {
            trees.insert(i, kLongCopyMax, [](std::size_t, std::size_t) {});
            notePair(i);
        }
        p += longest;
        literalsFrom = p;
    }
    flushLiterals(out, bytes.data(), literalsFrom, length);
    return out.block(static_cast<std::uint32_t>(length));
}

std::vector<std::uint8_t> encodeLzssGreedy(const std::uint8_t* data, std::size_t length) {
    const std::size_t prefix = kLzssFirstWritePosition;
    // The decoder's window starts out filled with this byte, so early matches may reach into data
    // that precedes the first output byte.
    std::vector<std::uint8_t> bytes(prefix, kLzssInitialFill);
    bytes.insert(bytes.end(), data, data + length);
    MatchTrees trees(bytes.data(), bytes.size(), 2 * kLzssWindowSize, kLzssWindowSize);
    for (std::size_t q = 0; q < prefix; ++q) trees.insert(q, kLzssMaximumReference, [](std::size_t, std::size_t) {});

    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    std::size_t flagAt = 0, tokens = 0;
    for (std::size_t k = 0; k < length;) {
        // Every eighth token opens a new flag byte. The counter has already moved on afterwards,
        // hence tokens - 1 below: the ninth token uses bit 0 of the second flag byte.
        if (tokens++ % 8 == 0) {
            flagAt = out.size();
            out.push_back(0);
        }
        const std::size_t position = prefix + k;
        std::size_t longest = 0, distance = 0;
        trees.insert(position, kLzssMaximumReference, [&](std::size_t found, std::size_t at) {
            longest = found;
            distance = at;
        });
        if (longest < kLzssMinimumReference) {
            out[flagAt] |= static_cast<std::uint8_t>(1u << ((tokens - 1) % 8));
            out.push_back(data[k]);
            ++k;
            continue;
        }
        // With a prefix of 4078, a match at distance 1 for the first byte has window position 4077
        // (0xFED), stored as ED and then F in the upper half of the next byte.
        const std::size_t window = (position - distance) & kLzssWindowMask;  // position counts from window byte 0
        out.push_back(static_cast<std::uint8_t>(window));
        out.push_back(static_cast<std::uint8_t>(((window >> 8) << 4) | (longest - kLzssMinimumReference)));
        // Starts at 1 because the search has already inserted the first position.
        for (std::size_t i = 1; i < longest; ++i)
            trees.insert(position + i, kLzssMaximumReference, [](std::size_t, std::size_t) {});
        k += longest;
    }
    return out;
}
