// The bound on an LZSS entry's N: the decoder checks the very N it decodes
// with (read once from the block), and decodeEntry hands it the most bytes
// the block's length allows.
#include <gtest/gtest.h>

#include "byte_order.h"
#include "entry_decoding.h"
#include "fast_lzss_decoder.h"
#include "harness/program_run.h"
#include "lzss_format.h"

namespace {

// N = 9: three literals, then a reference of length 6 to the first one.
const Bytes kNineBytes = hex("09 00 00 00 07 41 42 43 EE F3");

TEST(LzssLengthLimit, NAboveTheLimitIsRefusedBeforeAnythingIsAllocated) {
    struct Case {
        std::uint32_t maxLength;
        LzssStatus status;
        std::string bytes;
    };
    const Case cases[] = {
        {9, LzssStatus::Complete, "ABCABCABC"},
        {UINT32_MAX, LzssStatus::Complete, "ABCABCABC"},
        {8, LzssStatus::TooLong, ""},
        {0, LzssStatus::TooLong, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLength);
        const LzssResult result =
            decodeLzssFastUpTo(kNineBytes.data(), static_cast<std::uint32_t>(kNineBytes.size()), c.maxLength);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.bytes == nullptr, c.bytes.empty());
        EXPECT_EQ(std::string(result.bytes.get(), result.bytes.get() + result.length), c.bytes);
    }
}

// decodeEntry lets an LZSS block declare at most what its length can give:
// one byte more is refused, the bound itself is decoded (and here ends early).
TEST(LzssLengthLimit, EntryDecodingHandsTheBlockBoundToTheDecoder) {
    const std::uint32_t blockLength = 100;
    const std::uint64_t bound = maxLzssOutput(blockLength);
    ASSERT_GT(bound, 0u);
    const std::pair<std::uint64_t, EntryResult> cases[] = {
        {bound + 1, EntryResult::SizeImpossible},
        {bound, EntryResult::DataEndsEarly},
    };
    for (const auto& [n, expected] : cases) {
        SCOPED_TRACE(n);
        Bytes block(blockLength, 0xFF);  // literals only, after N
        storeU32LE(block.data(), static_cast<std::uint32_t>(n));
        const ContainerEntry entry{"E", n, blockLength, EntryMethod::Lzss, 0};
        EXPECT_EQ(decodeEntry(block, entry).result, expected);
    }
}

}  // namespace
