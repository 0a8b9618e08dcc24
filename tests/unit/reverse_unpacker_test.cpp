// The backward bit-stream decoders, plain and fast, on hand-made blocks:
// every test runs against both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fast_reverse_unpacker.h"
#include "reverse_unpacker.h"
#include "support/in_place_unpacking.h"
#include "support/packed_block_builder.h"
#include "support/packer_inputs.h"

namespace {

struct Decoder {
    const char* name;
    UnpackFunction unpack;
};

void PrintTo(const Decoder& decoder, std::ostream* out) { *out << decoder.name; }

class ReverseUnpackerTest : public testing::TestWithParam<Decoder> {
protected:
    bool run(ReverseUnpacker& state, const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* output,
             std::uint32_t outputLength) const {
        return GetParam().unpack(state, input, inputLength, output, outputLength);
    }
    struct Result {
        bool ok;
        Bytes output;
    };
    // Unpacks `block` into a fresh output area of `outputLength` bytes that
    // starts out filled with kUntouched (or with `initial` where given).
    Result unpackInto(const Bytes& block, std::uint32_t outputLength, const Bytes& initial = {}) const;
};

const Bytes kWorkedExample = hex("C0 05 87 04 00 18 58 48 C0 1D DF 4C 00 00 00 1E");

std::string repeat(const std::string& text, int times) {
    std::string result;
    while (times-- > 0) result += text;
    return result;
}

const std::string kThirtyBytes = repeat("ABC", 10);

constexpr std::uint8_t kUntouched = 0xAA;

ReverseUnpackerTest::Result ReverseUnpackerTest::unpackInto(const Bytes& block, std::uint32_t outputLength,
                                                            const Bytes& initial) const {
    Bytes output(outputLength, kUntouched);
    std::copy(initial.begin(), initial.end(), output.begin());
    ReverseUnpacker state;
    const bool ok = run(state, block.data(), static_cast<std::uint32_t>(block.size()), output.data(), outputLength);
    return {ok, output};
}

TEST_P(ReverseUnpackerTest, WorkedExampleUnpacksToThirtyBytes) {
    const Result result = unpackInto(kWorkedExample, 30);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, bytesOf(kThirtyBytes));
}

TEST(ReverseUnpacker, TestBuilderReproducesTheWorkedExample) {
    // Three literals, then a 27-byte copy from three ahead.
    const Bytes built = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build();
    EXPECT_EQ(built, kWorkedExample);
}

TEST_P(ReverseUnpackerTest, WorkedExampleInPlace) {
    const InPlaceUnpacking inPlace = unpackInPlace(kWorkedExample, 30, GetParam().unpack);
    EXPECT_TRUE(inPlace.ok);
    EXPECT_EQ(inPlace.buffer, bytesOf(kThirtyBytes));
}

TEST_P(ReverseUnpackerTest, EverySingleBitFlipFails) {
    for (std::size_t bit = 0; bit < kWorkedExample.size() * 8; ++bit) {
        Bytes damaged = kWorkedExample;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(unpackInto(damaged, 30).ok) << "bit " << bit;
    }
}

TEST_P(ReverseUnpackerTest, OneRecordServesManyRuns) {
    ReverseUnpacker state;
    Bytes output(30, 0);
    const Bytes bad = hex("00 00 00 01 00 00 00 01 00 00 00 03");
    EXPECT_FALSE(run(state, bad.data(), 12, output.data(), 3));
    EXPECT_TRUE(run(state, kWorkedExample.data(), 16, output.data(), 30));
    EXPECT_EQ(output, bytesOf(kThirtyBytes));
}

struct NothingWrittenCase {
    const char* what;
    Bytes block;
    std::uint32_t outputLength;
};

TEST_P(ReverseUnpackerTest, FailuresThatWriteNothing) {
    Bytes hugeN = kWorkedExample;
    std::memset(hugeN.data() + 12, 0xFF, 4);  // N = 4294967295
    const NothingWrittenCase cases[] = {
        {"outputLength one short of N", kWorkedExample, 29},
        {"N = 4294967295", hugeN, 30},
        {"block of 11 bytes", Bytes(kWorkedExample.begin() + 5, kWorkedExample.end()), 30},
        {"block of 4 bytes", hex("00 00 00 01"), 30},
        {"empty block", {}, 30},
        {"copy reading from position outputLength", hex("00 00 34 05 00 00 34 05 00 00 00 04"), 8},
    };
    for (const auto& c : cases) {
        const Result result = unpackInto(c.block, c.outputLength);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.output, Bytes(c.outputLength, kUntouched)) << c.what;
    }
}

TEST_P(ReverseUnpackerTest, CopyBelowPositionZeroKeepsEarlierTokens) {
    Bytes block = kWorkedExample;
    block[15] = 0x1B;  // N = 27: the 27-byte copy no longer fits
    const Result result = unpackInto(block, 30);
    EXPECT_FALSE(result.ok);
    Bytes expected(30, kUntouched);
    expected[26] = 'C';
    expected[25] = 'B';
    expected[24] = 'A';
    EXPECT_EQ(result.output, expected);
}

TEST_P(ReverseUnpackerTest, EmptyOutputNeedsMatchingChecksum) {
    EXPECT_TRUE(unpackInto(hex("12 34 56 78 12 34 56 78 00 00 00 00"), 0).ok);
    EXPECT_FALSE(unpackInto(hex("12 34 56 78 12 34 56 79 00 00 00 00"), 0).ok);
}

TEST_P(ReverseUnpackerTest, FirstBitWordWithoutDataFetchesTheNext) {
    // Three unused padding bits make the tokens fill one whole word, so the
    // first bit word carries only its marker (value 1).
    const Bytes block = PackedBlockBuilder(3).literals("XYZ").bits(0, 3).build();
    ASSERT_EQ(block.size(), 16u);
    ASSERT_EQ(Bytes(block.begin() + 4, block.begin() + 8), hex("00 00 00 01"));
    EXPECT_EQ(unpackInto(block, 3).output, bytesOf("XYZ"));
    EXPECT_TRUE(unpackInto(block, 3).ok);

    Bytes zeroFirst = block;
    zeroFirst[7] = 0;    // first bit word 0
    zeroFirst[11] ^= 1;  // keep the checksum right
    const Result result = unpackInto(zeroFirst, 3);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, bytesOf("XYZ"));
}

TEST_P(ReverseUnpackerTest, RunningOutOfWordsReadsZeroBits) {
    // The first bit needs a further word; its fetch fails, so the one token
    // is "literal, count 1" with a zero byte, written although the run fails.
    const Result result = unpackInto(hex("00 00 00 01 00 00 00 01 00 00 00 03"), 3);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, (Bytes{kUntouched, kUntouched, 0}));
}

TEST_P(ReverseUnpackerTest, CopyMayReadCallerBytesAboveN) {
    const Bytes initial{0, 0, 0, 0, '4', '5', '6', '7'};
    const Result result = unpackInto(hex("00 00 24 05 00 00 24 05 00 00 00 04"), 8, initial);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, bytesOf("45674567"));
}

TEST_P(ReverseUnpackerTest, OutputAboveNIsLeftAlone) {
    const Result result = unpackInto(kWorkedExample, 34);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, bytesOf(kThirtyBytes + "\xAA\xAA\xAA\xAA"));
}

TEST_P(ReverseUnpackerTest, WrongChecksumStillWritesEverything) {
    const Bytes block = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(0x100);
    const Result result = unpackInto(block, 30);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, bytesOf(kThirtyBytes));
}

TEST_P(ReverseUnpackerTest, EveryTokenKind) {
    // Tokens fill the output from the top down: a long literal run, the
    // three short copy forms and the general copy (all overlapping), and a
    // short literal run at the bottom.
    const Bytes block = PackedBlockBuilder(34)
                            .literals("abcdefghijkl")
                            .copy(1, 2)
                            .copy(5, 3)
                            .copy(9, 4)
                            .copy(2, 10)
                            .literals("XYZ")
                            .build();
    const Result result = unpackInto(block, 34);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, bytesOf("XYZ"
                                     "ababababab"
                                     "abcd"
                                     "abc"
                                     "aa"
                                     "abcdefghijkl"));
}

// A block long enough for the fast decoder's main loop, of every token kind
// and offset class, with its expected output built by the tokens' plain
// meaning: literals fill downward, a copy takes each byte from `offset`
// above. It ends in long copies, so its output stays above its unread
// input when it is unpacked in place with the block at the start.
struct LongBlock {
    Bytes block;
    Bytes expected;
};

LongBlock longBlock() {
    struct Copy {
        std::uint32_t offset, count;
    };
    const Copy copies[] = {{1, 2}, {2, 2},  {255, 2}, {3, 3},  {511, 3}, {4, 4},     {1023, 4},
                           {5, 7}, {7, 20}, {8, 8},   {9, 9},  {16, 17}, {100, 256}, {4095, 256},
                           {6, 1}, {12, 5}, {1, 40},  {2, 33}, {4, 100}};
    std::vector<std::pair<bool, Copy>> tokens;  // literal run (count) or copy, top down
    std::uint32_t total = 300;
    tokens.push_back({true, {0, 300}});
    for (int cycle = 0; cycle < 40; ++cycle) {
        for (std::uint32_t count = 1; count <= 9; ++count) {
            tokens.push_back({true, {0, count}});
            total += count;
        }
        for (const Copy& copy : copies) {
            tokens.push_back({false, copy});
            total += copy.count;
        }
    }
    for (int k = 0; k < 10; ++k) {
        tokens.push_back({false, {300, 256}});
        total += 256;
    }
    tokens.push_back({false, {300, 77}});
    total += 77;

    Bytes expected(total, kUntouched);
    PackedBlockBuilder builder(total);
    std::int64_t pos = total - 1;
    const Bytes noise = packerInput("random", total, 12345);  // the literals' bytes, taken in turn
    auto nextNoise = noise.begin();
    for (const auto& [literal, token] : tokens) {
        if (literal) {
            const Bytes bytes(nextNoise, nextNoise + token.count);
            nextNoise += token.count;
            std::copy(bytes.begin(), bytes.end(), expected.begin() + (pos - token.count + 1));
            builder.literals(bytes);
            pos -= token.count;
        } else {
            const std::uint32_t offset = std::min<std::uint32_t>(token.offset, total - 1 - pos);
            for (std::uint32_t k = 0; k < token.count; ++k, --pos) expected[pos] = expected[pos + offset];
            builder.copy(offset, token.count);
        }
    }
    return {builder.build(), expected};
}

TEST_P(ReverseUnpackerTest, LongBlockSeparateAndInPlace) {
    const LongBlock fixture = longBlock();
    const auto length = static_cast<std::uint32_t>(fixture.expected.size());
    ASSERT_GT(fixture.block.size(), 1000u);
    const Result separate = unpackInto(fixture.block, length);
    EXPECT_TRUE(separate.ok);
    EXPECT_EQ(separate.output, fixture.expected);

    const InPlaceUnpacking inPlace = unpackInPlace(fixture.block, length, GetParam().unpack);
    EXPECT_TRUE(inPlace.ok);
    EXPECT_EQ(inPlace.buffer, fixture.expected);
}

TEST_P(ReverseUnpackerTest, LongBlockCutShortFailsAfterTheSameBytes) {
    // Dropping the block's lowest words leaves the last tokens reading zero
    // bits after a failed fetch; the output above them is written as before.
    const LongBlock fixture = longBlock();
    const auto length = static_cast<std::uint32_t>(fixture.expected.size());
    const Bytes cut(fixture.block.begin() + 40, fixture.block.end());
    const Result result = unpackInto(cut, length);
    EXPECT_FALSE(result.ok);
    const std::size_t top = 20000;
    EXPECT_TRUE(std::equal(result.output.begin() + top, result.output.end(), fixture.expected.begin() + top));
}

INSTANTIATE_TEST_SUITE_P(PlainAndFast, ReverseUnpackerTest,
                         testing::Values(Decoder{"plain", unpack}, Decoder{"fast", unpackFast}),
                         [](const testing::TestParamInfo<Decoder>& param) { return param.param.name; });

}  // namespace
