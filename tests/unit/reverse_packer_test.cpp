// The backward-coder packer: its blocks go through the real decoder, and
// their size is compared with an exhaustive search over every parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "packed_block_format.h"
#include "reverse_packer.h"
#include "reverse_unpacker.h"
#include "support/in_place_unpacking.h"
#include "support/packer_inputs.h"

namespace {

// The fewest stream bits of any token sequence that the decoder turns into
// `data`, tried token by token in the decoder's own terms: output from
// position N - 1 down, every literal run of 1..264 bytes, and every copy of
// 1..256 bytes at every offset 1..4095 whose source lies inside the data
// and repeats it (byte by byte, so a small offset repeats what the copy has
// just written), in each form of token that can hold it. best[rest] is the
// fewest bits that write positions rest - 1 down to 0 once everything above
// them is written.
std::uint64_t exhaustiveMinimumBits(const Bytes& data) {
    const std::int64_t n = static_cast<std::int64_t>(data.size());
    std::vector<std::uint64_t> best(data.size() + 1, std::numeric_limits<std::uint64_t>::max());
    best[0] = 0;  // nothing left: position -1 reached
    // rest = bytes still to write, positions rest - 1 down to 0.
    for (std::int64_t rest = 1; rest <= n; ++rest) {
        std::uint64_t& cost = best[rest];
        const std::int64_t outPos = rest - 1;
        for (std::int64_t k = 1; k <= std::min<std::int64_t>(264, rest); ++k) {
            const std::uint64_t bits = (k <= 8 ? 5 : 11) + 8 * static_cast<std::uint64_t>(k);
            cost = std::min(cost, best[rest - k] + bits);
        }
        for (std::int64_t offset = 1; offset <= 4095 && outPos + offset <= n - 1; ++offset) {
            for (std::int64_t count = 1; count <= std::min<std::int64_t>(256, rest); ++count) {
                const std::int64_t at = outPos - (count - 1);
                if (data[at] != data[at + offset]) break;
                std::uint64_t bits = 23;
                if (count == 2 && offset <= 255) bits = 10;
                if (count == 3 && offset <= 511) bits = 12;
                if (count == 4 && offset <= 1023) bits = 13;
                cost = std::min(cost, best[rest - count] + bits);
            }
        }
    }
    return best[data.size()];
}

struct Unpacked {
    bool ok = false;
    Bytes output;
    std::uint64_t bitsRead = 0;  // data bits the decoder took from the bit words
    bool everyWordFetched = false;
};

// Runs the decoder on `block` into an exact-size area and counts the bits
// it used: the first bit word's data bits and 32 for every further word
// fetched, less those still under the marker at the end.
Unpacked unpackAndCount(const Bytes& block, std::size_t length) {
    Unpacked run;
    run.output.assign(length, 0);
    ReverseUnpacker state;
    run.ok = unpack(state, block.data(), static_cast<std::uint32_t>(block.size()), run.output.data(),
                    static_cast<std::uint32_t>(length));
    if (block.size() < 12) return run;
    const std::size_t firstWordAt = block.size() - 12;
    const std::uint32_t firstWord = (std::uint32_t{block[firstWordAt]} << 24) | (block[firstWordAt + 1] << 16) |
                                    (block[firstWordAt + 2] << 8) | block[firstWordAt + 3];
    const std::int64_t lowestFetched = state.inPos + 4;
    const std::uint64_t furtherWords = static_cast<std::uint64_t>(std::int64_t(firstWordAt) - lowestFetched) / 4;
    run.bitsRead = (std::bit_width(firstWord) - 1) + 32 * furtherWords - (std::bit_width(state.bitBuffer) - 1);
    run.everyWordFetched = lowestFetched == 0;
    return run;
}

void expectRoundTrip(const Bytes& data) {
    const ReversePackResult packed = packReverse(data.data(), data.size());
    const Unpacked run = unpackAndCount(packed.block, data.size());
    ASSERT_TRUE(run.ok) << data.size() << " bytes";
    ASSERT_EQ(run.output, data) << data.size() << " bytes";
    EXPECT_TRUE(run.everyWordFetched) << data.size() << " bytes";
    EXPECT_EQ(run.bitsRead, packed.streamBits) << data.size() << " bytes";
    EXPECT_EQ(packed.block.size(), 12 + 4 * (packed.streamBits / 32)) << data.size() << " bytes";
}

TEST(ReversePacker, BlocksAreAsSmallAsAnExhaustiveSearchAllows) {
    std::vector<Bytes> inputs = smallPackerInputs(9, 600, 40);
    const std::vector<Bytes> longer = smallPackerInputs(10, 100, 120);  // room for longer runs
    inputs.insert(inputs.end(), longer.begin(), longer.end());
    for (const Bytes& data : inputs) {
        const std::uint64_t minimum = exhaustiveMinimumBits(data);
        const ReversePackResult packed = packReverse(data.data(), data.size());
        const Unpacked run = unpackAndCount(packed.block, data.size());
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.output, data);
        ASSERT_EQ(run.bitsRead, minimum) << std::string(data.begin(), data.end());
        ASSERT_EQ(packed.block.size(), 12 + 4 * (minimum / 32));
    }
}

// Repeats at the offsets where a short copy's token runs out (255, 511,
// 1023) and where every copy does (4095), with random bytes between, so
// the choice between the short and the long form is tested on both sides
// of each limit.
TEST(ReversePacker, ShortAndLongCopyFormsAtTheirOffsetLimitsAreOptimal) {
    for (const std::size_t distance : {254u, 255u, 256u, 510u, 511u, 512u, 1022u, 1023u, 1024u, 4094u, 4095u, 4096u}) {
        for (const std::size_t repeat : {2u, 3u, 4u, 6u}) {
            if (distance > 4000 && repeat % 3 != 0) continue;  // the search is slow at this size
            const auto seed = static_cast<std::uint32_t>(10 * distance + repeat);
            Bytes data = packerInput("random", distance + repeat + 4, seed);
            // The bytes at the top (decoded first) reappear `distance` below.
            const std::size_t top = data.size() - repeat;
            for (std::size_t i = 0; i < repeat; ++i) data[top - distance + i] = data[top + i];
            const std::uint64_t minimum = exhaustiveMinimumBits(data);
            const ReversePackResult packed = packReverse(data.data(), data.size());
            const Unpacked run = unpackAndCount(packed.block, data.size());
            ASSERT_TRUE(run.ok);
            ASSERT_EQ(run.output, data);
            EXPECT_EQ(run.bitsRead, minimum) << "distance " << distance << ", repeat " << repeat;
        }
    }
}

// True when `block` unpacks in place, the volume reader's way, to `data`.
bool unpacksInPlaceTo(const Bytes& block, const Bytes& data) {
    const InPlaceUnpacking inPlace = unpackInPlace(block, data.size());
    return inPlace.ok && inPlace.buffer == data;
}

// The in-place packer's blocks unpack in place; where the smallest block
// does too, they are just as small (the smallest is then also the best in
// place), and where it does not they are still found. Incompressible
// bytes at the start (decoded last) make the smallest block fail in place.
TEST(ReversePacker, InPlaceBlocksUnpackInPlaceAndAreSmallestWhereTheOptimumIs) {
    int rescued = 0;
    std::vector<Bytes> inputs = smallPackerInputs(21, 300, 60);
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        Bytes data = packerInput("random", seed % 48, seed);
        const Bytes above = packerInput(seed % 2 ? "text" : "pattern", 40 + seed % 300, seed);
        data.insert(data.end(), above.begin(), above.end());
        inputs.push_back(data);
    }
    for (const Bytes& data : inputs) {
        const ReversePackResult smallest = packReverse(data.data(), data.size());
        const ReversePackResult inPlace = packReverseInPlace(data.data(), data.size());
        const bool smallestFits = unpacksInPlaceTo(smallest.block, data);
        if (inPlace.block.empty()) {
            EXPECT_FALSE(smallestFits);
            continue;
        }
        // A block larger than the data cannot lie inside the buffer at all.
        if (inPlace.block.size() <= data.size()) {
            EXPECT_TRUE(unpacksInPlaceTo(inPlace.block, data)) << data.size() << " bytes";
        }
        EXPECT_EQ(unpackAndCount(inPlace.block, data.size()).output, data);
        EXPECT_GE(inPlace.streamBits, smallest.streamBits);
        if (smallestFits) {
            EXPECT_EQ(inPlace.streamBits, smallest.streamBits);
        } else if (inPlace.block.size() < data.size()) {
            ++rescued;
        }
    }
    EXPECT_GT(rescued, 10);
}

TEST(ReversePacker, GivesTheFormatsWorkedExampleForItsThirtyBytes) {
    // Three literals, then 27 bytes copied from three ahead: 52 bits, 20 of
    // them under the first bit word's marker.
    std::string text;
    for (int i = 0; i < 10; ++i) text += "ABC";
    const Bytes data = bytesOf(text);
    EXPECT_EQ(packReverse(data.data(), data.size()).block, hex("C0 05 87 04 00 18 58 48 C0 1D DF 4C 00 00 00 1E"));
}

TEST(ReversePacker, EmptyInputGivesTheTwelveByteBlock) {
    // No bits: a first bit word of 1 (the marker alone) and a checksum that
    // cancels it.
    EXPECT_EQ(packReverse(nullptr, 0).block, hex("00 00 00 01 00 00 00 01 00 00 00 00"));
    expectRoundTrip({});
}

TEST(ReversePacker, RoundTripsEveryStreamLengthModulo32) {
    // Literal runs of 1..40 bytes and short repeats step the stream through
    // every remainder of its length in bits modulo 32, so the first bit word
    // holds every count of data bits from 0 to 31.
    std::vector<bool> remainders(32, false);
    for (std::size_t length = 1; length < 400; ++length) {
        Bytes data = packerInput("random", length, static_cast<std::uint32_t>(32 + length));
        for (auto& b : data) b = b % 7 == 0 ? 'x' : b;
        const ReversePackResult packed = packReverse(data.data(), data.size());
        remainders[packed.streamBits % 32] = true;
        expectRoundTrip(data);
    }
    EXPECT_EQ(std::count(remainders.begin(), remainders.end(), true), 32);
}

TEST(ReversePacker, RoundTripsEveryKindAndSize) {
    for (const char* kind : {"random", "text", "runs", "pattern"}) {
        for (const std::size_t length : {1u, 2u, 3u, 264u, 265u, 4095u, 4096u, 4097u, 8192u, 300000u}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(length));
            expectRoundTrip(packerInput(kind, length));
        }
    }
    expectRoundTrip(Bytes(100000, 0));  // one run, in copies of 256
}

TEST(ReversePacker, PacksRepetitiveDataSmallAndRandomDataWithLittleOverhead) {
    const Bytes zeros(65536, 0);
    EXPECT_LT(packReverse(zeros.data(), zeros.size()).block.size(), 800u);
    const Bytes random = packerInput("random", 65536);
    // Long literal runs cost 11 bits per 264 bytes.
    EXPECT_LT(packReverse(random.data(), random.size()).block.size(), 65536u + 65536u / 264 * 2 + 16);
}

// Among parses of the same size the packer always takes the same one: a
// position keeps the first token offered for it against later ones of equal
// cost. The exhaustive search checks only the size; these blocks, pinned by
// their hash, keep the containers made before and after a change to the
// parse byte for byte the same.
TEST(ReversePacker, ChoosesTheSameParseAmongEquallySmallOnes) {
    const PinnedBlock blocks[] = {
        {"random", 5000, 0x57189a73d1cd0a1eull},  {"random", 70000, 0x5d844e454dd34d33ull},
        {"text", 5000, 0xd57ffb5dfff6a05aull},    {"text", 70000, 0xda5ee7a42546f053ull},
        {"runs", 5000, 0x37edb69f0f6f4a16ull},    {"runs", 70000, 0x48b575c9a522f6fbull},
        {"pattern", 5000, 0xfdd50052203cacdaull}, {"pattern", 70000, 0xe35778769ec63bd7ull},
    };
    expectPinnedBlocks(blocks, [](const Bytes& data) { return packReverse(data.data(), data.size()).block; });
}

}  // namespace
