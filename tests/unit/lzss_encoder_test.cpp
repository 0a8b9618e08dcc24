// The LZSS encoder: its blocks go through the real decoder, their size is
// compared with an exhaustive search over every parse, and no reference
// reads the window positions that the games' decoder leaves undefined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "lzss_decoder.h"
#include "lzss_encoder.h"
#include "support/lzss_window_check.h"
#include "support/packer_inputs.h"

namespace {

// The window as it stands before data byte k is decoded, position q: the
// byte last written there (data byte j goes to (4078 + j) mod 4096), a
// space for q < 4078 not yet written, and -1 (undefined) for the others.
int windowByte(const Bytes& data, std::size_t k, std::uint32_t q) {
    const std::size_t first = (q + 4096 - 4078) % 4096;  // first data byte written at q
    if (first >= k) return q < 4078 ? ' ' : -1;
    return data[first + (k - 1 - first) / 4096 * 4096];
}

// The fewest stream bits (9 a literal, 17 a reference) of any token
// sequence that decodes to `data`, tried token by token: a literal, or a
// reference at every window position 0..4095 of every length 3..18 that
// stays inside the data and reads only defined bytes that repeat it, each
// read after the reference's earlier bytes were stored.
std::uint64_t exhaustiveMinimumBits(const Bytes& data) {
    const std::size_t n = data.size();
    std::vector<std::uint64_t> best(n + 1, std::numeric_limits<std::uint64_t>::max());
    best[n] = 0;
    for (std::size_t k = n; k-- > 0;) {
        best[k] = best[k + 1] + 9;
        for (std::uint32_t position = 0; position < 4096; ++position) {
            for (std::size_t length = 1; length <= 18 && k + length <= n; ++length) {
                const std::size_t m = length - 1;
                const std::uint32_t q = (position + static_cast<std::uint32_t>(m)) % 4096;
                // Written by this reference already?
                const std::size_t sinceStart = (q + 4096 - (4078 + k) % 4096) % 4096;
                const int byte = sinceStart < m ? data[k + sinceStart] : windowByte(data, k, q);
                if (byte != data[k + m]) break;
                if (length >= 3) best[k] = std::min(best[k], best[k + length] + 17);
            }
        }
    }
    return best[0];
}

Bytes decoded(const Bytes& block) {
    const LzssResult result = decodeLzss(block.data(), static_cast<std::uint32_t>(block.size()));
    EXPECT_EQ(result.status, LzssStatus::Complete);
    return Bytes(result.bytes.get(), result.bytes.get() + result.length);
}

void expectRoundTrip(const Bytes& data) {
    const LzssEncodeResult encoded = encodeLzss(data.data(), data.size());
    ASSERT_EQ(decoded(encoded.block), data) << data.size() << " bytes";
    EXPECT_EQ(encoded.block.size(), 4 + (encoded.streamBits + 7) / 8);
    EXPECT_TRUE(lzssReadsOnlyDefinedWindow(encoded.block.data(), encoded.block.size()));
}

TEST(LzssEncoder, BlocksAreAsSmallAsAnExhaustiveSearchAllows) {
    for (const Bytes& data : smallPackerInputs(12, 300, 40)) {
        const std::uint64_t minimum = exhaustiveMinimumBits(data);
        const LzssEncodeResult encoded = encodeLzss(data.data(), data.size());
        ASSERT_EQ(decoded(encoded.block), data);
        ASSERT_EQ(encoded.streamBits, minimum) << std::string(data.begin(), data.end());
        ASSERT_EQ(encoded.block.size(), 4 + (minimum + 7) / 8);
    }
}

// Past 4096 bytes every window position has been overwritten: repeats at
// distances around the window's size, with random bytes between.
TEST(LzssEncoder, RepeatsAroundTheWindowSizeAreOptimal) {
    for (const std::size_t distance : {4095u, 4096u, 4097u}) {
        Bytes data = packerInput("random", distance + 24, static_cast<std::uint32_t>(distance));
        std::copy(data.begin() + 2, data.begin() + 22, data.begin() + 2 + distance);
        const LzssEncodeResult encoded = encodeLzss(data.data(), data.size());
        ASSERT_EQ(decoded(encoded.block), data);
        EXPECT_EQ(encoded.streamBits, exhaustiveMinimumBits(data)) << "distance " << distance;
    }
}

TEST(LzssEncoder, SpacesComeFromTheInitialWindow) {
    // 18 spaces: one reference into the spaces, behind one flag byte.
    const Bytes spaces(18, ' ');
    EXPECT_EQ(encodeLzss(spaces.data(), spaces.size()).block.size(), 4u + 1 + 2);
}

TEST(LzssEncoder, NeverReadsTheUndefinedWindowPositions) {
    // Our decoder holds zeros at 4078..4095, so zeros would decode right from
    // there; the games' decoder holds anything.
    for (const Bytes& data : {Bytes(40, 0), Bytes(5000, 0), hex("00 00 00 20 20 20 00 00 00 00")}) {
        const LzssEncodeResult encoded = encodeLzss(data.data(), data.size());
        EXPECT_EQ(decoded(encoded.block), data);
        EXPECT_TRUE(lzssReadsOnlyDefinedWindow(encoded.block.data(), encoded.block.size()));
    }
    // The check itself: a reference to position 4078 as the first token.
    EXPECT_FALSE(lzssReadsOnlyDefinedWindow(hex("03 00 00 00 00 EE F0").data(), 7));
}

TEST(LzssEncoder, RoundTripsEveryKindAndSize) {
    EXPECT_EQ(encodeLzss(nullptr, 0).block, hex("00 00 00 00"));
    for (const char* kind : {"random", "text", "runs", "pattern"}) {
        for (const std::size_t length : {1u, 2u, 3u, 17u, 4077u, 4078u, 4095u, 4096u, 4097u, 8192u, 300000u}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(length));
            expectRoundTrip(packerInput(kind, length));
        }
    }
}

// Among parses of the same size the encoder always takes the same one: a
// position keeps the first token offered for it against later ones of equal
// cost, and a reference of any length takes the distance of the longest
// match found there. The exhaustive search checks only the size; these
// blocks, pinned by their hash, keep the containers made before and after a
// change to the parse byte for byte the same.
TEST(LzssEncoder, ChoosesTheSameParseAmongEquallySmallOnes) {
    const PinnedBlock blocks[] = {
        {"random", 5000, 0xbbc3420bafea2f0full},  {"random", 70000, 0x99e24ca2bd9d4480ull},
        {"text", 5000, 0xd1667b7e66286c03ull},    {"text", 70000, 0xfc20eca7117a352eull},
        {"runs", 5000, 0x40e57a3b6042d4c6ull},    {"runs", 70000, 0x70dd7a49c9f4c60eull},
        {"pattern", 5000, 0xecd8e915d44b8100ull}, {"pattern", 70000, 0x854d57cf7994f37aull},
    };
    expectPinnedBlocks(blocks, [](const Bytes& data) { return encodeLzss(data.data(), data.size()).block; });
}

}  // namespace
