// Hash chains over a byte array, shared by both encoders: for a position,
// the earlier positions that start with the same three bytes, nearest first.
//
// Only the last `windowSize` positions are kept in the chains, so a walk
// reaches back at most windowSize - 1 bytes; each encoder stops its walk at
// its own greatest distance. Every candidate is a real earlier position with
// the same three bytes (hash collisions are filtered out), so what a walk
// gives is exact: the encoders' parses are optimal because nothing is
// skipped here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class HashChains {
public:
    // `windowSize` is a power of two, larger than the greatest distance
    // any walk asks for.
    HashChains(const std::uint8_t* data, std::size_t length, std::size_t windowSize)
        : data_(data), length_(length), mask_(windowSize - 1),
          head_(kHashSize, kNone), previous_(windowSize, kNone) {}

    // Adds `position` to its chain; positions must be added in increasing
    // order, and those with fewer than three bytes left are ignored.
    void insert(std::size_t position) {
        if (position + kMinimumMatch > length_) return;
        std::int64_t& head = head_[hashAt(position)];
        previous_[position & mask_] = head;
        head = static_cast<std::int64_t>(position);
    }

    // Calls visit(candidate) for every added position before `position`
    // that starts with the same three bytes and lies at most `maxDistance`
    // bytes back, nearest first, until visit gives false.
    template <class Visit>
    void forEachCandidate(std::size_t position, std::size_t maxDistance, Visit visit) const {
        if (position + kMinimumMatch > length_) return;
        const std::int64_t limit = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(maxDistance);
        for (std::int64_t candidate = head_[hashAt(position)]; candidate >= 0 && candidate >= limit;
             candidate = previous_[static_cast<std::size_t>(candidate) & mask_]) {
            const auto c = static_cast<std::size_t>(candidate);
            if (std::memcmp(data_ + c, data_ + position, kMinimumMatch) != 0) continue;
            if (!visit(c)) return;
        }
    }

private:
    static constexpr std::size_t kMinimumMatch = 3;
    static constexpr std::size_t kHashBits = 16;
    static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
    static constexpr std::int64_t kNone = -1;

    std::size_t hashAt(std::size_t position) const {
        const std::uint32_t key = (std::uint32_t{data_[position]} << 16) |
                                  (std::uint32_t{data_[position + 1]} << 8) | data_[position + 2];
        return (key * 2654435761u) >> (32 - kHashBits);
    }

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t mask_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> previous_;
};

// How many bytes starting at `later` equal those starting at `earlier`
// (earlier < later), up to `limit`. The ranges may overlap: that is the
// repeat a byte-by-byte copy produces.
inline std::size_t matchLength(const std::uint8_t* data, std::size_t earlier, std::size_t later,
                               std::size_t limit) {
    std::size_t length = 0;
    while (length + 8 <= limit) {
        std::uint64_t a, b;
        std::memcpy(&a, data + earlier + length, 8);
        std::memcpy(&b, data + later + length, 8);
        if (a != b) {
            const std::uint64_t diff = a ^ b;
            if constexpr (std::endian::native == std::endian::little) {
                return length + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            } else {
                return length + static_cast<std::size_t>(std::countl_zero(diff)) / 8;
            }
        }
        length += 8;
    }
    while (length < limit && data[earlier + length] == data[later + length]) ++length;
    return length;
}
