// The LZSS decoder on hand-made blocks. Every block is handed over as an
// exact-size heap copy, so that a read past its end shows under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness/program_run.h"
#include "lzss_decoder.h"

namespace {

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
};

Decoded decode(const Bytes& block) {
    const auto exact = std::make_unique<std::uint8_t[]>(block.size());
    std::copy(block.begin(), block.end(), exact.get());
    const LzssResult result = decodeLzss(exact.get(), static_cast<std::uint32_t>(block.size()));
    Bytes bytes;
    if (result.length != 0) bytes.assign(result.bytes.get(), result.bytes.get() + result.length);
    return {bytes, result.status};
}

struct CompleteCase {
    const char* what;
    Bytes block;
    std::string expected;
};

TEST(LzssDecoder, CompleteBlocks) {
    const CompleteCase cases[] = {
        {"worked example: the reference repeats bytes it wrote itself", kWorkedExample,
         "ABCABCABC"},
        {"N reached in the middle of a reference", hex("05 00 00 00 07 41 42 43 EE F3"), "ABCAB"},
        {"reference into the initial spaces", hex("03 00 00 00 00 00 00"), "   "},
        // Twenty literals, the write position passing 4095 to 0 after r, and
        // a reference from 4094 (q) that runs on through 4095, 0 and 1.
        {"wrap-around",
         hex("18 00 00 00 FF") + bytesOf("abcdefgh") + hex("FF") + bytesOf("ijklmnop") +
             hex("0F") + bytesOf("qrst") + hex("FE F1"),
         "abcdefghijklmnopqrstqrst"},
        // 0xFF: eight literals a..h at 4078..4085; 0x00: eight references of
        // length 3 from 4078 + k, the last two reaching into their own output.
        {"flag bytes 0xFF and 0x00",
         hex("20 00 00 00 FF") + bytesOf("abcdefgh") +
             hex("00 EE F0 EF F0 F0 F0 F1 F0 F2 F0 F3 F0 F4 F0 F5 F0"),
         "abcdefgh" "abcbcdcdedefefgfghghahab"},
        {"ninth token: a second flag byte announcing a literal",
         hex("09 00 00 00 FF") + bytesOf("abcdefgh") + hex("01") + bytesOf("i"), "abcdefghi"},
        {"ninth token: a second flag byte announcing a reference",
         hex("0B 00 00 00 FF") + bytesOf("abcdefgh") + hex("00 EE F0"), "abcdefghabc"},
        {"N = 1 with a literal reads only the flag byte and the literal", hex("01 00 00 00 01 41"),
         "A"},
        {"longest reference: 18 bytes", hex("12 00 00 00 00 00 0F"), std::string(18, ' ')},
        {"the rest of the stream after N bytes is ignored",
         kWorkedExample + hex("FF FF FF FF"), "ABCABCABC"},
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

TEST(LzssDecoder, WindowTailStartsAsZerosOnEveryCall) {
    // Eighteen literals fill positions 4078..4095; the next call must not
    // see them.
    const Bytes fillTail = hex("12 00 00 00 FF") + bytesOf("ABCDEFGH") + hex("FF") +
                           bytesOf("IJKLMNOP") + hex("03") + bytesOf("QR");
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

TEST(LzssDecoder, BlockEndingBeforeNBytesGivesWhatWasDecoded) {
    std::vector<EndedCase> cases = {
        {"empty block", {}, ""},
        {"N larger than the stream gives", hex("14 00 00 00 07 41 42 43 EE F3"), "ABCABCABC"},
        {"ninth token's flag byte missing", hex("09 00 00 00 FF") + bytesOf("abcdefgh"),
         "abcdefgh"},
    };
    // Every prefix of the worked example: the length field cut (up to 3
    // bytes), then the stream after each of its bytes. The reference's
    // first byte alone gives nothing.
    const char* prefixResults[] = {"", "", "", "", "", "", "A", "AB", "ABC", "ABC"};
    for (std::size_t length = 1; length < kWorkedExample.size(); ++length) {
        cases.push_back({"prefix of the worked example",
                         Bytes(kWorkedExample.begin(), kWorkedExample.begin() + length),
                         prefixResults[length]});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.block.size()) + " bytes");
        const Decoded decoded = decode(c.block);
        EXPECT_EQ(decoded.status, LzssStatus::BlockEnded);
        EXPECT_EQ(decoded.bytes, bytesOf(c.decodedSoFar));
    }
}

}  // namespace
