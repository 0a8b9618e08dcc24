// Byte order: every load reads the same bytes in its own order, and the
// store of the same width and order writes the value back as those bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "byte_order.h"

namespace {

// Distinct bytes, each with its top bit set, so that a byte taken from the
// wrong place or sign-extended shows.
const std::uint8_t kBytes[8] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};

struct OrderCase {
    const char* what;
    std::size_t width;  // bytes
    std::uint64_t value;
    std::uint64_t (*load)(const std::uint8_t*);
    void (*store)(std::uint8_t*, std::uint64_t);
};

TEST(ByteOrder, LoadsAndStoresAgreeOnTheOrder) {
    const OrderCase cases[] = {
        {"u16be", 2, 0x8192, [](const std::uint8_t* b) -> std::uint64_t { return loadU16BE(b); },
         [](std::uint8_t* b, std::uint64_t v) { storeU16BE(b, static_cast<std::uint16_t>(v)); }},
        {"u16le", 2, 0x9281, [](const std::uint8_t* b) -> std::uint64_t { return loadU16LE(b); },
         [](std::uint8_t* b, std::uint64_t v) { storeU16LE(b, static_cast<std::uint16_t>(v)); }},
        {"u32be", 4, 0x8192A3B4, [](const std::uint8_t* b) -> std::uint64_t { return loadU32BE(b); },
         [](std::uint8_t* b, std::uint64_t v) { storeU32BE(b, static_cast<std::uint32_t>(v)); }},
        {"u32le", 4, 0xB4A39281, [](const std::uint8_t* b) -> std::uint64_t { return loadU32LE(b); },
         [](std::uint8_t* b, std::uint64_t v) { storeU32LE(b, static_cast<std::uint32_t>(v)); }},
        {"u64le", 8, 0xF8E7D6C5B4A39281, [](const std::uint8_t* b) -> std::uint64_t { return loadU64LE(b); },
         [](std::uint8_t* b, std::uint64_t v) { storeU64LE(b, v); }},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.load(kBytes), c.value);
        std::vector<std::uint8_t> stored(9, 0);
        c.store(stored.data(), c.value);
        EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.begin() + c.width),
                  std::vector<std::uint8_t>(kBytes, kBytes + c.width));
        EXPECT_EQ(stored[c.width], 0);  // nothing past the value's bytes
    }
}

TEST(ByteOrder, ByteSwapReversesTheBytes) {
    EXPECT_EQ(byteSwap32(0x8192A3B4u), 0xB4A39281u);
    EXPECT_EQ(byteSwap64(0x8192A3B4C5D6E7F8u), 0xF8E7D6C5B4A39281u);
}

}  // namespace
