// The LZSS decoder on hand-made blocks. Every block is handed over as an
// exact-size heap copy, so that a read past its end shows under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "byte_order.h"
#include "fast_lzss_decoder.h"
#include "lzss_decoder.h"
#include "support/packer_inputs.h"
#include "support/program_run.h"

namespace {

// Every test runs against the plain and the fast decoder.
struct Decoder {
    const char* name;
    LzssResult (*decode)(const std::uint8_t*, std::uint32_t);
};

void PrintTo(const Decoder& decoder, std::ostream* out) { *out << decoder.name; }

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// 09 00 00 00: N = 9. Flag 0x07: three literals, then a back-reference to
// 0xFEE (where the first literal went) of length 6.
const Bytes kWorkedExample = hex("09 00 00 00 07 41 42 43 EE F3");

struct Decoded {
    Bytes bytes;
    LzssStatus status;
    Bytes rest;  // the result buffer past the decoded bytes, up to N
};

class LzssDecoderTest : public testing::TestWithParam<Decoder> {
protected:
    Decoded decode(const Bytes& block) const {
        const auto exact = std::make_unique<std::uint8_t[]>(block.size());
        std::copy(block.begin(), block.end(), exact.get());
        const LzssResult result = GetParam().decode(exact.get(), static_cast<std::uint32_t>(block.size()));
        Decoded decoded{{}, result.status, {}};
        if (result.length != 0) {
            decoded.bytes.assign(result.bytes.get(), result.bytes.get() + result.length);
        }
        if (result.bytes) {
            decoded.rest.assign(result.bytes.get() + result.length, result.bytes.get() + loadU32LE(block.data()));
        }
        return decoded;
    }
};

struct CompleteCase {
    const char* what;
    Bytes block;
    std::string expected;
};

TEST_P(LzssDecoderTest, CompleteBlocks) {
    const CompleteCase cases[] = {
        {"worked example: the reference repeats bytes it wrote itself", kWorkedExample, "ABCABCABC"},
        {"N reached in the middle of a reference", hex("05 00 00 00 07 41 42 43 EE F3"), "ABCAB"},
        {"reference into the initial spaces", hex("03 00 00 00 00 00 00"), "   "},
        // Twenty literals, the write position passing 4095 to 0 after r, and
        // a reference from 4094 (q) that runs on through 4095, 0 and 1.
        {"wrap-around",
         hex("18 00 00 00 FF") + bytesOf("abcdefgh") + hex("FF") + bytesOf("ijklmnop") + hex("0F") + bytesOf("qrst") +
             hex("FE F1"),
         "abcdefghijklmnopqrstqrst"},
        // 0xFF: eight literals a..h at 4078..4085; 0x00: eight references of
        // length 3 from 4078 + k, the last two reaching into their own output.
        {"flag bytes 0xFF and 0x00",
         hex("20 00 00 00 FF") + bytesOf("abcdefgh") + hex("00 EE F0 EF F0 F0 F0 F1 F0 F2 F0 F3 F0 F4 F0 F5 F0"),
         "abcdefgh"
         "abcbcdcdedefefgfghghahab"},
        {"ninth token: a second flag byte announcing a literal",
         hex("09 00 00 00 FF") + bytesOf("abcdefgh") + hex("01") + bytesOf("i"), "abcdefghi"},
        {"ninth token: a second flag byte announcing a reference",
         hex("0B 00 00 00 FF") + bytesOf("abcdefgh") + hex("00 EE F0"), "abcdefghabc"},
        {"N = 1 with a literal reads only the flag byte and the literal", hex("01 00 00 00 01 41"), "A"},
        {"longest reference: 18 bytes", hex("12 00 00 00 00 00 0F"), std::string(18, ' ')},
        {"the rest of the stream after N bytes is ignored", kWorkedExample + hex("FF FF FF FF"), "ABCABCABC"},
        {"N = 0 with no stream", hex("00 00 00 00"), ""},
        {"N = 0 with a stream behind it", hex("00 00 00 00 07 41 42 43"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decode(c.block);
        EXPECT_EQ(decoded.status, LzssStatus::Complete);
        EXPECT_EQ(decoded.bytes, bytesOf(c.expected));
    }
}

TEST_P(LzssDecoderTest, WindowTailStartsAsZerosOnEveryCall) {
    // Eighteen literals fill positions 4078..4095; the next call must not
    // see them.
    const Bytes fillTail =
        hex("12 00 00 00 FF") + bytesOf("ABCDEFGH") + hex("FF") + bytesOf("IJKLMNOP") + hex("03") + bytesOf("QR");
    // A reference from 4078 of length 18 at the very start: each byte is
    // read before the same position is written.
    const Bytes readTail = hex("12 00 00 00 00 EE FF");
    // From 4095 on: a zero, then the spaces at 0 and 1.
    const Bytes readAcrossEnd = hex("03 00 00 00 00 FF F0");

    EXPECT_EQ(decode(readTail).bytes, Bytes(18, 0));
    EXPECT_EQ(decode(fillTail).bytes, bytesOf("ABCDEFGHIJKLMNOPQR"));
    EXPECT_EQ(decode(readTail).bytes, Bytes(18, 0));
    EXPECT_EQ(decode(fillTail).bytes, bytesOf("ABCDEFGHIJKLMNOPQR"));
    EXPECT_EQ(decode(readAcrossEnd).bytes, (Bytes{0, ' ', ' '}));
}

struct EndedCase {
    const char* what;
    Bytes block;
    std::string decodedSoFar;
};

TEST_P(LzssDecoderTest, BlockEndingBeforeNBytesGivesWhatWasDecoded) {
    std::vector<EndedCase> cases = {
        {"empty block", {}, ""},
        {"N larger than the stream gives", hex("14 00 00 00 07 41 42 43 EE F3"), "ABCABCABC"},
        {"ninth token's flag byte missing", hex("09 00 00 00 FF") + bytesOf("abcdefgh"), "abcdefgh"},
    };
    // Every prefix of the worked example: the length field cut (up to 3
    // bytes), then the stream after each of its bytes. The reference's
    // first byte alone gives nothing.
    const char* prefixResults[] = {"", "", "", "", "", "", "A", "AB", "ABC", "ABC"};
    for (std::size_t length = 1; length < kWorkedExample.size(); ++length) {
        cases.push_back({"prefix of the worked example", Bytes(kWorkedExample.begin(), kWorkedExample.begin() + length),
                         prefixResults[length]});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.block.size()) + " bytes");
        const Decoded decoded = decode(c.block);
        EXPECT_EQ(decoded.status, LzssStatus::BlockEnded);
        EXPECT_EQ(decoded.bytes, bytesOf(c.decodedSoFar));
    }
}

// Writes a block token by token and keeps its expected output, which
// follows from the tokens' plain meaning: a reference copies byte by byte
// from `distance` back.
class BlockWriter {
public:
    Bytes block{0, 0, 0, 0};
    Bytes expected;

    void literal() {
        const std::uint8_t byte = noise_[literals_++ % noise_.size()];
        flag(true);
        block.push_back(byte);
        expected.push_back(byte);
    }
    void reference(std::uint32_t distance, std::uint32_t length) {
        const std::uint32_t position = (0xFEE + expected.size() - distance) & 0xFFF;
        flag(false);
        block.push_back(static_cast<std::uint8_t>(position));
        block.push_back(static_cast<std::uint8_t>(((position >> 8) << 4) | (length - 3)));
        for (std::uint32_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
    }
    // Stores N: the expected length unless given.
    void setLength(std::size_t n) {
        for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(n >> (8 * i));
    }

private:
    void flag(bool literal) {
        if (token_ == 8) {
            flagAt_ = block.size();
            block.push_back(0);
            token_ = 0;
        }
        if (literal) block[flagAt_] |= static_cast<std::uint8_t>(1 << token_);
        ++token_;
    }
    Bytes noise_ = packerInput("random", 8192, 777);  // the literals' bytes, taken in turn
    std::size_t literals_ = 0;
    std::size_t flagAt_ = 0;
    int token_ = 8;
};

// A block long enough for the fast decoder's main loop: 4200 literals, then
// references of every distance class (short ones repeat what they write,
// 4096 reads the byte about to be replaced) and lengths, with runs of
// literals between them.
BlockWriter longBlock() {
    BlockWriter writer;
    for (int k = 0; k < 4200; ++k) writer.literal();
    const std::uint32_t distances[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 100, 4095, 4096};
    for (int cycle = 0; cycle < 30; ++cycle) {
        for (const std::uint32_t distance : distances) {
            writer.reference(distance, 3 + (cycle + distance) % 16);
            for (int k = 0; k < cycle % 5; ++k) writer.literal();
        }
    }
    writer.setLength(writer.expected.size());
    return writer;
}

TEST_P(LzssDecoderTest, LongBlock) {
    const BlockWriter fixture = longBlock();
    const Decoded decoded = decode(fixture.block);
    EXPECT_EQ(decoded.status, LzssStatus::Complete);
    EXPECT_EQ(decoded.bytes, fixture.expected);
}

TEST_P(LzssDecoderTest, LongBlockEndingEarlyGivesTheBytesSoFarAndZerosAfter) {
    // Cut at each of the last 60 bytes, so that the block ends at every
    // point of the last flag groups, some of them right after the fast loop.
    const BlockWriter fixture = longBlock();
    for (std::size_t cut = 1; cut <= 60; ++cut) {
        SCOPED_TRACE("cut by " + std::to_string(cut));
        const Bytes block(fixture.block.begin(), fixture.block.end() - cut);
        const Decoded decoded = decode(block);
        EXPECT_EQ(decoded.status, LzssStatus::BlockEnded);
        ASSERT_LT(decoded.bytes.size(), fixture.expected.size());
        ASSERT_GT(decoded.bytes.size(), fixture.expected.size() - 600);
        EXPECT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), fixture.expected.begin()));
        EXPECT_EQ(decoded.rest, Bytes(fixture.expected.size() - decoded.bytes.size(), 0));
    }
}

TEST_P(LzssDecoderTest, BlockEndingRightAfterTheFastLoopLeavesZerosAfterItsBytes) {
    // Eight short references make one group that stores past its end; the
    // seven literals after it are all the block has left.
    BlockWriter writer;
    for (int k = 0; k < 4200; ++k) writer.literal();
    for (int k = 0; k < 8; ++k) writer.reference(100, 3);
    for (int k = 0; k < 7; ++k) writer.literal();
    writer.setLength(writer.expected.size() + 300);
    const Decoded decoded = decode(writer.block);
    EXPECT_EQ(decoded.status, LzssStatus::BlockEnded);
    EXPECT_EQ(decoded.bytes, writer.expected);
    EXPECT_EQ(decoded.rest, Bytes(300, 0));
}

TEST_P(LzssDecoderTest, LongBlockWithSmallerNStopsInsideAReference) {
    BlockWriter fixture = longBlock();
    const std::size_t n = fixture.expected.size() - 2;
    fixture.setLength(n);
    fixture.expected.resize(n);
    const Decoded decoded = decode(fixture.block);
    EXPECT_EQ(decoded.status, LzssStatus::Complete);
    EXPECT_EQ(decoded.bytes, fixture.expected);
}

INSTANTIATE_TEST_SUITE_P(PlainAndFast, LzssDecoderTest,
                         testing::Values(Decoder{"plain", decodeLzss}, Decoder{"fast", decodeLzssFast}),
                         [](const testing::TestParamInfo<Decoder>& param) { return param.param.name; });

}  // namespace
