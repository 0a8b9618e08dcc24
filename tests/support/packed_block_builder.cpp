#include "packed_block_builder.h"

#include <algorithm>
#include <stdexcept>

PackedBlockBuilder& PackedBlockBuilder::bits(std::uint32_t value, int count) {
    for (int bit = count - 1; bit >= 0; --bit) bits_.push_back(((value >> bit) & 1) != 0);
    return *this;
}

PackedBlockBuilder& PackedBlockBuilder::literals(const Bytes& bytes) {
    // Tokens run from high positions to low, and each token's first literal
    // lands highest: emit the chunks from the end, each byte last to first.
    std::size_t end = bytes.size();
    while (end > 0) {
        const std::size_t count = std::min<std::size_t>(end, 264);
        if (count <= 8) {
            bits(0, 2).bits(static_cast<std::uint32_t>(count - 1), 3);
        } else {
            bits(1, 1).bits(3, 2).bits(static_cast<std::uint32_t>(count - 9), 8);
        }
        for (std::size_t i = end; i > end - count; --i) bits(bytes[i - 1], 8);
        end -= count;
    }
    return *this;
}

PackedBlockBuilder& PackedBlockBuilder::copy(std::uint32_t offset, std::uint32_t count) {
    if (count == 2 && offset < 256) return bits(1, 2).bits(offset, 8);
    if (count == 3 && offset < 512) return bits(1, 1).bits(0, 2).bits(offset, 9);
    if (count == 4 && offset < 1024) return bits(1, 1).bits(1, 2).bits(offset, 10);
    if (count < 1 || count > 256 || offset >= 4096) throw std::invalid_argument("copy");
    return bits(1, 1).bits(2, 2).bits(count - 1, 8).bits(offset, 12);
}

Bytes PackedBlockBuilder::build(std::uint32_t checksumFlip) const {
    // The first bit word holds the first (total mod 32) bits under a marker
    // bit; every further word holds 32 bits. Each word is consumed from its
    // least significant bit up.
    const std::size_t firstCount = bits_.size() % 32;
    std::vector<std::uint32_t> words;  // in fetch order
    std::uint32_t first = 1u << firstCount;
    for (std::size_t i = 0; i < firstCount; ++i) first |= std::uint32_t{bits_[i]} << i;
    words.push_back(first);
    for (std::size_t start = firstCount; start < bits_.size(); start += 32) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 32; ++i) word |= std::uint32_t{bits_[start + i]} << i;
        words.push_back(word);
    }
    std::uint32_t checksum = checksumFlip;
    for (const std::uint32_t word : words) checksum ^= word;

    Bytes block;
    const auto put = [&block](std::uint32_t word) {
        for (int shift = 24; shift >= 0; shift -= 8) block.push_back((word >> shift) & 0xFF);
    };
    for (auto it = words.rbegin(); it != words.rend(); ++it) put(*it);
    put(checksum);
    put(unpackedLength_);
    return block;
}
