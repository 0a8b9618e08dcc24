// The backward bit-stream decoder on hand-made blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness/packed_block_builder.h"
#include "reverse_unpacker.h"

namespace {

const Bytes kWorkedExample = hex("C0 05 87 04 00 18 58 48 C0 1D DF 4C 00 00 00 1E");

std::string repeat(const std::string& text, int times) {
    std::string result;
    while (times-- > 0) result += text;
    return result;
}

const std::string kThirtyBytes = repeat("ABC", 10);

constexpr std::uint8_t kUntouched = 0xAA;

struct Result {
    bool ok;
    Bytes output;
};

// Unpacks `block` into a fresh output area of `outputLength` bytes that
// starts out filled with kUntouched (or with `initial` where given).
Result unpackInto(const Bytes& block, std::uint32_t outputLength, const Bytes& initial = {}) {
    Bytes output(outputLength, kUntouched);
    std::copy(initial.begin(), initial.end(), output.begin());
    ReverseUnpacker state;
    const bool ok = unpack(state, block.data(), static_cast<std::uint32_t>(block.size()),
                           output.data(), outputLength);
    return {ok, output};
}

TEST(ReverseUnpacker, WorkedExampleUnpacksToThirtyBytes) {
    const Result run = unpackInto(kWorkedExample, 30);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, bytesOf(kThirtyBytes));
}

TEST(ReverseUnpacker, TestBuilderReproducesTheWorkedExample) {
    // Three literals, then a 27-byte copy from three ahead.
    const Bytes built = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build();
    EXPECT_EQ(built, kWorkedExample);
}

TEST(ReverseUnpacker, WorkedExampleInPlace) {
    Bytes buffer(30, 0);
    std::copy(kWorkedExample.begin(), kWorkedExample.end(), buffer.begin());
    ReverseUnpacker state;
    EXPECT_TRUE(unpack(state, buffer.data(), 16, buffer.data(), 30));
    EXPECT_EQ(buffer, bytesOf(kThirtyBytes));
}

TEST(ReverseUnpacker, EverySingleBitFlipFails) {
    for (std::size_t bit = 0; bit < kWorkedExample.size() * 8; ++bit) {
        Bytes damaged = kWorkedExample;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_FALSE(unpackInto(damaged, 30).ok) << "bit " << bit;
    }
}

TEST(ReverseUnpacker, OneRecordServesManyRuns) {
    ReverseUnpacker state;
    Bytes output(30, 0);
    const Bytes bad = hex("00 00 00 01 00 00 00 01 00 00 00 03");
    EXPECT_FALSE(unpack(state, bad.data(), 12, output.data(), 3));
    EXPECT_TRUE(unpack(state, kWorkedExample.data(), 16, output.data(), 30));
    EXPECT_EQ(output, bytesOf(kThirtyBytes));
}

struct NothingWrittenCase {
    const char* what;
    Bytes block;
    std::uint32_t outputLength;
};

TEST(ReverseUnpacker, FailuresThatWriteNothing) {
    Bytes hugeN = kWorkedExample;
    std::memset(hugeN.data() + 12, 0xFF, 4);  // N = 4294967295
    const NothingWrittenCase cases[] = {
        {"outputLength one short of N", kWorkedExample, 29},
        {"N = 4294967295", hugeN, 30},
        {"block of 11 bytes", Bytes(kWorkedExample.begin() + 5, kWorkedExample.end()), 30},
        {"block of 4 bytes", hex("00 00 00 01"), 30},
        {"empty block", {}, 30},
        {"copy reading from position outputLength",
         hex("00 00 34 05 00 00 34 05 00 00 00 04"), 8},
    };
    for (const auto& c : cases) {
        const Result run = unpackInto(c.block, c.outputLength);
        EXPECT_FALSE(run.ok) << c.what;
        EXPECT_EQ(run.output, Bytes(c.outputLength, kUntouched)) << c.what;
    }
}

TEST(ReverseUnpacker, CopyBelowPositionZeroKeepsEarlierTokens) {
    Bytes block = kWorkedExample;
    block[15] = 0x1B;  // N = 27: the 27-byte copy no longer fits
    const Result run = unpackInto(block, 30);
    EXPECT_FALSE(run.ok);
    Bytes expected(30, kUntouched);
    expected[26] = 'C';
    expected[25] = 'B';
    expected[24] = 'A';
    EXPECT_EQ(run.output, expected);
}

TEST(ReverseUnpacker, EmptyOutputNeedsMatchingChecksum) {
    EXPECT_TRUE(unpackInto(hex("12 34 56 78 12 34 56 78 00 00 00 00"), 0).ok);
    EXPECT_FALSE(unpackInto(hex("12 34 56 78 12 34 56 79 00 00 00 00"), 0).ok);
}

TEST(ReverseUnpacker, FirstBitWordWithoutDataFetchesTheNext) {
    // Three unused padding bits make the tokens fill one whole word, so the
    // first bit word carries only its marker (value 1).
    const Bytes block = PackedBlockBuilder(3).literals("XYZ").bits(0, 3).build();
    ASSERT_EQ(block.size(), 16u);
    ASSERT_EQ(Bytes(block.begin() + 4, block.begin() + 8), hex("00 00 00 01"));
    EXPECT_EQ(unpackInto(block, 3).output, bytesOf("XYZ"));
    EXPECT_TRUE(unpackInto(block, 3).ok);

    Bytes zeroFirst = block;
    zeroFirst[7] = 0;   // first bit word 0
    zeroFirst[11] ^= 1; // keep the checksum right
    const Result run = unpackInto(zeroFirst, 3);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, bytesOf("XYZ"));
}

TEST(ReverseUnpacker, RunningOutOfWordsReadsZeroBits) {
    // The first bit needs a further word; its fetch fails, so the one token
    // is "literal, count 1" with a zero byte, written although the run fails.
    const Result run = unpackInto(hex("00 00 00 01 00 00 00 01 00 00 00 03"), 3);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, (Bytes{kUntouched, kUntouched, 0}));
}

TEST(ReverseUnpacker, CopyMayReadCallerBytesAboveN) {
    const Bytes initial{0, 0, 0, 0, '4', '5', '6', '7'};
    const Result run = unpackInto(hex("00 00 24 05 00 00 24 05 00 00 00 04"), 8, initial);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, bytesOf("45674567"));
}

TEST(ReverseUnpacker, OutputAboveNIsLeftAlone) {
    const Result run = unpackInto(kWorkedExample, 34);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, bytesOf(kThirtyBytes + "\xAA\xAA\xAA\xAA"));
}

TEST(ReverseUnpacker, WrongChecksumStillWritesEverything) {
    const Bytes block = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(0x100);
    const Result run = unpackInto(block, 30);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.output, bytesOf(kThirtyBytes));
}

TEST(ReverseUnpacker, EveryTokenKind) {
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
    const Result run = unpackInto(block, 34);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, bytesOf("XYZ" "ababababab" "abcd" "abc" "aa" "abcdefghijkl"));
}

}  // namespace
