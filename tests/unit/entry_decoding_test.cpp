// The bound on an LZSS entry's N: the decoder checks the very N it decodes
// with (read once from the block), and decodeEntry hands it the most bytes
// the block's length allows. Buffers from a large-buffer source hold what
// their memory held before, yet a packed entry's bytes past its block's N
// are zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "byte_buffer.h"
#include "byte_order.h"
#include "entry_decoding.h"
#include "fast_lzss_decoder.h"
#include "lzss_format.h"
#include "reverse_packer.h"
#include "support/program_run.h"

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

// Memory as a large-buffer source may give it: what it held before.
void* usedMemory(std::size_t size) {
    void* memory = std::malloc(size);
    if (memory != nullptr) std::memset(memory, 0xAA, size);
    return memory;
}

// A packed entry declares more bytes than its block's N: the rest stay
// zero, as the games read them, in a buffer of any size from any source.
TEST(LargeBuffers, PackedEntryBeyondItsBlockIsZeroWhateverTheMemoryHeld) {
    struct SourceReset {
        ~SourceReset() { takeLargeBuffersFrom(nullptr, 0); }
    } reset;
    takeLargeBuffersFrom(usedMemory, std::uint64_t{1} << 20);
    const std::pair<std::size_t, std::uint64_t> cases[] = {
        {1000, 4000},                                        // below the source's size: malloc
        {3 << 20, (std::uint64_t{3} << 20) + 12345},         // from the source
        {(1 << 20) - 100, (std::uint64_t{1} << 20) + 5000},  // N below it, the declared size not
    };
    for (const auto& [n, declared] : cases) {
        SCOPED_TRACE(declared);
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
        const Bytes block = packReverse(data.data(), data.size()).block;
        const ContainerEntry entry{"E", declared, static_cast<std::uint32_t>(block.size()), EntryMethod::Packed, 0};
        const DecodedEntry decoded = decodeEntry(block, entry);
        ASSERT_EQ(decoded.result, EntryResult::Ok);
        ASSERT_EQ(decoded.bytes.size(), declared);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), decoded.bytes.begin()));
        const auto firstNonZero = std::find_if(decoded.bytes.begin() + static_cast<std::ptrdiff_t>(n),
                                               decoded.bytes.end(), [](std::uint8_t b) { return b != 0; });
        EXPECT_EQ(firstNonZero, decoded.bytes.end())
            << "byte " << (firstNonZero - decoded.bytes.begin()) << " past N is not zero";
    }
}

}  // namespace
