// Finding entries that share stored data, against the plain search over
// every pair: the same entry named for each, on tables of every shape.
#include <gtest/gtest.h>

#include <random>

#include "data_sharing.h"

namespace {

std::vector<std::optional<std::size_t>> everyPair(const std::vector<ContainerEntry>& entries,
                                                  const std::vector<bool>& considered) {
    std::vector<std::optional<std::size_t>> earlier(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = 0; j < i && !earlier[i]; ++j) {
            if (!considered[i] || !considered[j] || entries[i].storedSize == 0 || entries[j].storedSize == 0) continue;
            const std::uint64_t startI = entries[i].offset, endI = startI + entries[i].storedSize;
            const std::uint64_t startJ = entries[j].offset, endJ = startJ + entries[j].storedSize;
            if (startI < endJ && startJ < endI) earlier[i] = j;
        }
    }
    return earlier;
}

TEST(DataSharing, SameAsTheSearchOverEveryPair) {
    std::mt19937 random(20261220);
    // Few offsets and short ranges: many overlaps, equal starts, empty
    // ranges; many offsets: few overlaps.
    for (const std::uint32_t span : {8u, 64u, 100000u}) {
        for (int round = 0; round < 200; ++round) {
            const std::size_t count = random() % 60;
            std::vector<ContainerEntry> entries(count);
            std::vector<bool> considered(count);
            for (std::size_t i = 0; i < count; ++i) {
                entries[i].offset = static_cast<std::uint32_t>(random() % span);
                entries[i].storedSize = static_cast<std::uint32_t>(random() % (span / 4 + 2));
                considered[i] = random() % 8 != 0;
            }
            SCOPED_TRACE("span " + std::to_string(span) + ", round " + std::to_string(round));
            ASSERT_EQ(earlierOverlaps(entries, considered), everyPair(entries, considered));
        }
    }
}

TEST(DataSharing, TheBoundFollowsTheFormat) {
    // S plus what S bytes of coded data can give: a packed block's words
    // (all but N and the checksum, 32 bits each) at 256 bytes per 23 bits,
    // an LZSS block's bytes after N at 18 bytes per 17 bits.
    EXPECT_EQ(unsharedDecodingBound(ContainerFormat::Resource, 1000), 1000u + (250u - 2) * 32 * 256 / 23);
    EXPECT_EQ(unsharedDecodingBound(ContainerFormat::Archive, 1000), 1000u + (1000u - 4) * 8 * 18 / 17);
}

}  // namespace
