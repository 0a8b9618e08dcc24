// The extractors' stream and console routines: the stream readers'
// end-of-file rule, writer/reader round trips, the file length, and the
// message routines' frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "legacy_io.h"

namespace {

// A temporary stream holding `bytes`, positioned at its start.
std::FILE* streamOf(const std::string& bytes) {
    // The caller owns the stream. Closing it also deletes the file behind it.
    std::FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Going from writing to reading on one stream needs a flush or a repositioning in between, and
    // the readers must start at byte 0.
    std::rewind(stream);
    return stream;
}

struct ReadCase {
    const char* what;
    std::string bytes;
    // Takes a reader of any width whose result converts to 32 bits, so one table serves them all.
    std::function<std::uint32_t(std::FILE*)> read;
    std::uint32_t expected;
};

// A missing byte counts as EOF, -1 with all its bits set, not as 0xFF. With only 12 left,
// big-endian gives 0x1200 | 0xFFFFFFFF, cut to 0xFFFF: the ones overwrite the byte that was read.
// Little-endian gives 0x12 | 0xFFFFFF00, cut to 0xFF12, which keeps it.
TEST(Readers, MissingBytesReadAsAllOnesBeforeTheShift) {
    const ReadCase cases[] = {
        {"u8 whole", "\x7f", readU8, 0x7F},
        {"u8 at end", "", readU8, 0xFF},
        {"u16be whole", "\x12\x34", readU16BE, 0x1234},
        {"u16le whole", "\x12\x34", readU16LE, 0x3412},
        {"u16be one byte left", "\x12", readU16BE, 0xFFFF},
        {"u16le one byte left", "\x12", readU16LE, 0xFF12},
        {"u16be none left", "", readU16BE, 0xFFFF},
        {"u32be whole", "\x12\x34\x56\x78", readU32BE, 0x12345678},
        {"u32le whole", "\x12\x34\x56\x78", readU32LE, 0x78563412},
        {"u32be three left", "\x00\x00\x00", readU32BE, 0xFFFFFFFF},
        {"u32le two left", "\x34\x12", readU32LE, 0xFFFF1234},
        {"u32le three left", std::string("\x00\x00\x01", 3), readU32LE, 0xFF010000},
        {"u32le none left", "", readU32LE, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // A fresh stream per case, so that no position or end-of-file state carries over.
        std::FILE* stream = streamOf(c.bytes);
        EXPECT_EQ(c.read(stream), c.expected) << c.what;
        std::fclose(stream);
    }
}

TEST(Writers, RoundTripInBothByteOrders) {
    std::FILE* stream = std::tmpfile();
    writeU8(stream, 0x1AB);
    writeU16LE(stream, 0xBEEF);
    writeU16BE(stream, 0xBEEF);
    writeU32LE(stream, 0xDEADBEEF);
    writeU32BE(stream, 0xDEADBEEF);
    // This value and the next are read back in the opposite order, which shows that the two byte
    // orders really differ. The reads below must follow the order of these writes.
    writeU32BE(stream, 0x01020304);
    writeU16LE(stream, 0x0102);
    std::rewind(stream);
    EXPECT_EQ(readU8(stream), 0xAB);  // the low 8 bits only
    EXPECT_EQ(readU16LE(stream), 0xBEEF);
    EXPECT_EQ(readU16BE(stream), 0xBEEF);
    EXPECT_EQ(readU32LE(stream), 0xDEADBEEFu);
    EXPECT_EQ(readU32BE(stream), 0xDEADBEEFu);
    EXPECT_EQ(readU32LE(stream), 0x04030201u);  // bytes come back reversed
    EXPECT_EQ(readU16BE(stream), 0x0201);       // bytes swapped
    EXPECT_EQ(fileLength(stream), 1 + 2 + 2 + 4 + 4 + 4 + 2);
    std::fclose(stream);
}

TEST(FileLength, LeavesThePositionWhereItWas) {
    std::FILE* stream = streamOf("0123456789");
    std::fgetc(stream);
    std::fgetc(stream);
    // Two bytes are consumed, so the next must be '2'; a length taken by seeking without restoring
    // the position would give another result.
    EXPECT_EQ(fileLength(stream), 10);
    EXPECT_EQ(std::fgetc(stream), '2');
    std::fclose(stream);
}

TEST(Messages, FramesAndStreams) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    printNotice("n %d", 1);
    printDebug(0, "d %s", "x");
    // The first argument changes nothing here: 0 and 99 both print.
    printDebug(99, "d %s", "x");
    printWarning("w %u", 3u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n 1\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG: d x!\nDEBUG: d x!\nWARNING: w 3!\n");
}

// The limit holds for the formatted text alone. The prefix, the exclamation mark and the newline
// come on top, so the warning is 9 + 1023 + 2 characters long.
TEST(Messages, LongTextIsCutTo1023Characters) {
    const std::string text(2000, 'x');
    const std::string cut(1023, 'x');
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    printNotice("%s", text.c_str());
    printWarning("%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), cut + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: " + cut + "!\n");
}

// The call runs in a child process, so its exit does not end the test run.
TEST(MessagesDeathTest, PrintErrorEndsWithStatusOne) {
    EXPECT_EXIT(printError("Couldn't open file \"%s\"", "x.arc"), testing::ExitedWithCode(1),
                "^ERROR: Couldn't open file \"x.arc\"!\n$");
}

}  // namespace
