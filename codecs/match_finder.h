// Match finder shared by both encoders: binary trees over the positions of
// a byte array, one tree per hash of a position's first three bytes.
//
// Each tree is ordered by the bytes that follow its positions (compared up
// to a length limit) and by age: every node is newer than all nodes below
// it, and each new position becomes its tree's root. A walk from the root
// towards the new position's place therefore passes, for every length, the
// nearest earlier position that matches at least that long, and meets them
// nearest first. So the finder gives exact answers: for each length, the
// smallest distance of a match of that length or more, up to the window.
// A node that lies outside the window ends the walk, and all below it are
// older still.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class MatchTrees {
public:
    // `windowSize` is a power of two larger than `maxDistance`, the
    // farthest any match may lie back.
    MatchTrees(const std::uint8_t* data, std::size_t length, std::size_t windowSize, std::size_t maxDistance)
        : data_(data), length_(length), mask_(windowSize - 1), maxDistance_(maxDistance),
          hashBits_(hashBitsFor(length)), roots_(std::size_t{1} << hashBits_, kNone), children_(2 * windowSize, kNone) {
    }

    // Trees chosen by the caller: insertUnder(tree, ...) with tree below
    // `treeCount`, for positions that the caller sorts into classes of its
    // own (every match of 3 or more bytes must lie in the same class).
    MatchTrees(const std::uint8_t* data, std::size_t length, std::size_t windowSize, std::size_t maxDistance,
               std::size_t treeCount)
        : data_(data), length_(length), mask_(windowSize - 1), maxDistance_(maxDistance), hashBits_(0),
          roots_(treeCount, kNone), children_(2 * windowSize, kNone) {}

    // Adds `position` (positions go in increasing order, each once) and
    // calls report(length, distance) for the matches of 3 or more bytes,
    // with up to `limit` bytes compared, that begin before it: one call each
    // time the length grows, so lengths rise and each comes with the
    // smallest distance that gives it.
    template <class Report>
    void insert(std::size_t position, std::size_t limit, Report report) {
        if (std::min(limit, length_ - position) < kMinimumMatch) return;
        insertUnder(hashAt(position), position, limit, report);
    }

    template <class Report>
    void insertUnder(std::size_t tree, std::size_t position, std::size_t limit, Report report) {
        limit = std::min(limit, length_ - position);
        if (limit < kMinimumMatch) return;
        const std::uint8_t* const current = data_ + position;
        std::int64_t& root = roots_[tree];
        std::int64_t candidate = root;
        root = static_cast<std::int64_t>(position);
        // The new node's two subtrees are built as the walk goes: smaller
        // (left) and larger (right) than the new position's bytes; each
        // pointer is where the next node of that side is hung.
        std::int64_t* left = &children_[2 * (position & mask_)];
        std::int64_t* right = left + 1;
        std::size_t leftLength = 0, rightLength = 0, best = 0;
        for (;;) {
            if (candidate == kNone || position - static_cast<std::size_t>(candidate) > maxDistance_) {
                *left = *right = kNone;
                return;
            }
            const auto c = static_cast<std::size_t>(candidate);
            std::int64_t* const pair = &children_[2 * (c & mask_)];
            const std::uint8_t* const earlier = data_ + c;
            const std::size_t matched = extend(earlier, current, std::min(leftLength, rightLength), limit);
            if (matched > best) {
                best = matched;
                if (matched >= kMinimumMatch) report(matched, position - c);
            }
            if (matched == limit) {
                // As good as any can be: the new node takes its place.
                *left = pair[0];
                *right = pair[1];
                return;
            }
            if (earlier[matched] < current[matched]) {
                *left = candidate;
                left = &pair[1];
                candidate = *left;
                leftLength = matched;
            } else {
                *right = candidate;
                right = &pair[0];
                candidate = *right;
                rightLength = matched;
            }
        }
    }

private:
    static constexpr std::size_t kMinimumMatch = 3;

    // How far the bytes at `earlier` and `current` agree, from `matched` up
    // to `limit`, eight at a time while there is room. The ranges may
    // overlap: that is the repeat a byte-by-byte copy produces.
    static std::size_t extend(const std::uint8_t* earlier, const std::uint8_t* current, std::size_t matched,
                              std::size_t limit) {
        while (matched + 8 <= limit) {
            std::uint64_t a, b;
            std::memcpy(&a, earlier + matched, 8);
            std::memcpy(&b, current + matched, 8);
            if (a != b) {
                const std::uint64_t differ = a ^ b;
                const int zeros =
                    std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ);
                return matched + static_cast<std::size_t>(zeros) / 8;
            }
            matched += 8;
        }
        while (matched < limit && earlier[matched] == current[matched]) ++matched;
        return matched;
    }
    static constexpr std::int64_t kNone = -1;

    // A table in proportion to short inputs, so that packing a few bytes
    // does not clear 64 Ki roots; the answers are the same at any size.
    static unsigned hashBitsFor(std::size_t length) {
        return static_cast<unsigned>(std::clamp<std::size_t>(std::bit_width(length), 8, 16));
    }

    std::size_t hashAt(std::size_t position) const {
        const std::uint32_t key =
            (std::uint32_t{data_[position]} << 16) | (std::uint32_t{data_[position + 1]} << 8) | data_[position + 2];
        return (key * 2654435761u) >> (32 - hashBits_);
    }

    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t mask_;
    std::size_t maxDistance_;
    unsigned hashBits_;
    std::vector<std::int64_t> roots_;
    std::vector<std::int64_t> children_;  // left and right child of each position in the window
};
