// Test-only writer of the resource files' packed blocks: emits the coder's
// tokens exactly as given (it does no matching of its own) and lays out the
// bit words, the stored checksum and the length word the way the decoder
// reads them, from the end of the block backwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_text.h"

class PackedBlockBuilder {
public:
    // `unpackedLength` is the N stored in the block's last word.
    explicit PackedBlockBuilder(std::uint32_t unpackedLength) : unpackedLength_(unpackedLength) {}

    // Raw bits in reading order, most significant first.
    PackedBlockBuilder& bits(std::uint32_t value, int count);

    // Literal bytes that fill the output downward from the current position;
    // given in file order (lowest position first), any count.
    PackedBlockBuilder& literals(const Bytes& bytes);
    PackedBlockBuilder& literals(const std::string& text) { return literals(bytesOf(text)); }

    // A copy of `count` bytes (1 to 256) from `offset` bytes above, in the
    // shortest token that holds it.
    PackedBlockBuilder& copy(std::uint32_t offset, std::uint32_t count);

    // The finished block; `checksumFlip` is XORed into the stored checksum.
    Bytes build(std::uint32_t checksumFlip = 0) const;

private:
    std::uint32_t unpackedLength_;
    std::vector<bool> bits_;
};
