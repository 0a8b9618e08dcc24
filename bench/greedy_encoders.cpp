/*
 * Turns a buffer into an LZSS block or a backward packed block in one greedy pass. Both encoders
 * index three-byte keys in Chains, walk the latest positions with the same hash, compare the real
 * bytes, and emit a copy or a literal. The LZSS encoder moves up through the data and writes its
 * bytes at once. The packed encoder moves down from the last byte and gathers bits in a BitList,
 * laying them out as words at the end because the first word's fill depends on the total bit
 * count.
 */
#include "greedy_encoders.h"

#include <algorithm>

#include "lzss_format.h"
#include "packed_block_format.h"

namespace {

constexpr int kHashBits = 15;
// Limits the candidates tried per position, so a longer match further along the chain can be
// missed; raising it costs time on repetitive data.
constexpr int kChainSteps = 16;

// The shift keeps the top 15 bits of the 32-bit product, an index from 0 to 32767 into
// Chains::head. Bytes 1, 0, 0 give 2654435761 >> 17 = 20251. Different keys can collide, so the
// encoders still compare bytes.
std::uint32_t hash3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const std::uint32_t key = a | (b << 8) | (c << 16);
    return (key * 2654435761u) >> (32 - kHashBits);
}

// Hash chains over three-byte keys: `head` the latest position of each
// key, `previous` the one before it, both by position.
struct Chains {
    std::vector<std::int64_t> head = std::vector<std::int64_t>(std::size_t{1} << kHashBits, -1);
    std::vector<std::int64_t> previous;
    explicit Chains(std::size_t size) : previous(size, -1) {}
    void insert(std::uint32_t hash, std::int64_t pos) {
        // The old head must be saved before it is replaced, or the chain is lost; -1 ends a chain.
        previous[pos] = head[hash];
        head[hash] = pos;
    }
};

}  // namespace

std::vector<std::uint8_t> encodeLzssGreedy(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(kLzssLengthFieldSize);
    // The length goes in little-endian: 4 MiB (0x400000) becomes 00 00 40 00.
    for (std::uint32_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(size >> (8 * i));
    Chains chains(size);
    std::size_t flagAt = 0;
    // Starting as if a group were full makes the first token open a flag byte.
    std::uint32_t token = kLzssTokensPerFlagByte;
    const auto startToken = [&](bool literal) {
        if (token == kLzssTokensPerFlagByte) {
            flagAt = out.size();
            out.push_back(0);
            token = 0;
        }
        // Flags fill from the lowest bit; 1 marks a literal, and a reference leaves its bit 0.
        if (literal) out[flagAt] |= static_cast<std::uint8_t>(1u << token);
        ++token;
    };
    const auto insert = [&](std::size_t pos) {
        // The last two positions have no three-byte key and stay out of the chains.
        if (pos + 2 < size) chains.insert(hash3(data[pos], data[pos + 1], data[pos + 2]), pos);
    };
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t bestLength = 0, bestDistance = 0;
        if (pos + 2 < size) {
            std::int64_t candidate = chains.head[hash3(data[pos], data[pos + 1], data[pos + 2])];
            for (int step = 0; step < kChainSteps && candidate >= 0; ++step) {
                const std::size_t distance = pos - candidate;
                // Distances grow along the chain, so the first one too far away ends the search.
                if (distance >= kLzssWindowSize) break;
                std::size_t length = 0;
                // A match may overlap the bytes it produces, so distance does not limit its
                // length.
                const std::size_t most = std::min<std::size_t>(kLzssMaximumReference, size - pos);
                while (length < most && data[candidate + length] == data[pos + length]) ++length;
                // Strictly longer, so the nearest of equally long matches wins.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
                candidate = chains.previous[candidate];
            }
        }
        if (bestLength >= kLzssMinimumReference) {
            // The source's window position: output byte i went to 4078 + i.
            const std::size_t position = (kLzssFirstWritePosition + pos - bestDistance) & kLzssWindowMask;
            startToken(false);
            out.push_back(static_cast<std::uint8_t>(position));
            // The second byte holds the position's top four bits above the length code. Position
            // 4078 (0xFEE) with the shortest length gives EE F0.
            out.push_back(static_cast<std::uint8_t>(((position >> 8) << 4) |
                                                    (bestLength - kLzssMinimumReference)));
            for (std::size_t k = 0; k < bestLength; ++k) insert(pos + k);
            pos += bestLength;
        } else {
            startToken(true);
            out.push_back(data[pos]);
            insert(pos);
            ++pos;
        }
    }
    return out;
}

namespace {

// Bits in reading order, most significant bit of each field first.
struct BitList {
    std::vector<std::uint64_t> chunks;
    std::size_t count = 0;
    void put(std::uint32_t value, int n) {
        // put(6, 3) appends 1, 1, 0; within a chunk, earlier bits take lower places.
        for (int bit = n - 1; bit >= 0; --bit, ++count) {
            if (count % 64 == 0) chunks.push_back(0);
            chunks.back() |= std::uint64_t{(value >> bit) & 1} << (count % 64);
        }
    }
    std::uint32_t at(std::size_t i) const { return (chunks[i / 64] >> (i % 64)) & 1; }
};

void putWordBE(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

}  // namespace

// An empty input skips the loop and gives 12 bytes: a first word of 1, the checksum 1 and the
// length 0.
std::vector<std::uint8_t> encodePackedGreedy(const std::uint8_t* data, std::size_t size) {
    // Output is produced from the top down: at position pos, a copy of count
    // bytes takes byte pos - k from pos - k + offset. Chains key each
    // position on the three bytes at and below it.
    BitList bits;
    std::vector<std::uint8_t> literals;  // pending, highest position first
    const auto flushLiterals = [&] {
        std::size_t done = 0;
        while (done < literals.size()) {
            // Longer runs are split into several tokens. A single literal takes 13 bits: 00, 000
            // and its byte.
            const std::size_t count = std::min<std::size_t>(literals.size() - done, kLongLiteralMax);
            if (count <= kShortLiteralMax) {
                bits.put(0, 2);
                bits.put(static_cast<std::uint32_t>(count - 1), 3);
            } else {
                bits.put(7, 3);
                bits.put(static_cast<std::uint32_t>(count - kLongLiteralMin), 8);
            }
            for (std::size_t k = 0; k < count; ++k) bits.put(literals[done + k], 8);
            done += count;
        }
        literals.clear();
    };
    Chains chains(size);
    const auto insert = [&](std::int64_t pos) {
        if (pos >= 2) chains.insert(hash3(data[pos], data[pos - 1], data[pos - 2]), pos);
    };
    std::int64_t pos = static_cast<std::int64_t>(size) - 1;
    while (pos >= 0) {
        std::int64_t bestCount = 0, bestOffset = 0;
        if (pos >= 2) {
            std::int64_t candidate = chains.head[hash3(data[pos], data[pos - 1], data[pos - 2])];
            for (int step = 0; step < kChainSteps && candidate >= 0; ++step) {
                // Positions are indexed from the top down, so candidates lie above pos and the
                // offset grows along the chain.
                const std::int64_t offset = candidate - pos;
                if (offset > kLongCopyOffsetMax) break;
                std::int64_t count = 0;
                // Just pos + 1 bytes remain, which keeps a copy from running below position 0.
                const std::int64_t most = std::min<std::int64_t>(kLongCopyMax, pos + 1);
                while (count < most && data[pos - count + offset] == data[pos - count]) ++count;
                if (count > bestCount) {
                    bestCount = count;
                    bestOffset = offset;
                }
                candidate = chains.previous[candidate];
            }
        }
        if (bestCount >= 3) {
            // Pending literals lie above this copy, so their bits must come before it in the
            // stream.
            flushLiterals();
            const auto offset = static_cast<std::uint32_t>(bestOffset);
            if (bestCount == 3 && offset <= kCopy3OffsetMax) {
                bits.put(4, 3);
                bits.put(offset, 9);
            } else if (bestCount == 4 && offset <= kCopy4OffsetMax) {
                bits.put(5, 3);
                bits.put(offset, 10);
            } else {
                // A 5-byte copy at offset 300 writes 110, then 4 in 8 bits and 300 in 12, 23 bits
                // in total.
                bits.put(6, 3);
                bits.put(static_cast<std::uint32_t>(bestCount - 1), 8);
                bits.put(offset, 12);
            }
            for (std::int64_t k = 0; k < bestCount; ++k) insert(pos - k);
            pos -= bestCount;
        } else {
            literals.push_back(data[pos]);
            insert(pos);
            --pos;
        }
    }
    flushLiterals();

    // The first bit word holds the first (count mod 32) bits under its
    // marker; each word is consumed from its least significant bit up.
    const std::size_t firstCount = bits.count % 32;
    std::vector<std::uint32_t> words;  // in fetch order
    std::uint32_t first = 1u << firstCount;
    for (std::size_t i = 0; i < firstCount; ++i) first |= bits.at(i) << i;
    words.push_back(first);
    for (std::size_t start = firstCount; start < bits.count; start += 32) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 32; ++i) word |= bits.at(start + i) << i;
        words.push_back(word);
    }
    std::uint32_t checksum = 0;
    for (const std::uint32_t word : words) checksum ^= word;
    std::vector<std::uint8_t> out;
    // The first word fetched is stored last, just before the checksum and length, since the block
    // is read from its end.
    for (auto it = words.rbegin(); it != words.rend(); ++it) putWordBE(out, *it);
    putWordBE(out, checksum);
    putWordBE(out, static_cast<std::uint32_t>(size));
    return out;
}
