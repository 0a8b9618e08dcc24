// -j far past the threads restool starts (at most four per core, never more
// than there are entries: tests/unit/decoding_threads_test.cpp) works and
// gives what -j 1 gives.
#include <gtest/gtest.h>

#include "support/restool_test_support.h"

namespace {

// The largest archive there can be, of tiny stored entries: -j 100000
// gives the rows, messages and status of -j 1.
TEST(RestoolJobCount, FarMoreJobsThanThreadsWork) {
    std::vector<ArchiveFixtureEntry> entries;
    for (unsigned i = 0; i < 65535; ++i) {
        std::string name(1, 'E');  // built up in place: g++ 12 warns wrongly on a concatenation
        name += std::to_string(i);
        name += ".DAT";
        entries.emplace_back(name, Bytes{static_cast<std::uint8_t>(i)});
    }
    ScratchDir dir;
    writeFile(dir / "many.arc", archiveFile(entries));
    const ProgramResult one = runRestool(dir.path(), {"test", "-j", "1", "many.arc"});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(one.err, "");
    ASSERT_NE(one.out.find("E65534.DAT"), std::string::npos);
    const ProgramResult many = runRestool(dir.path(), {"test", "-j", "100000", "many.arc"});
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.err, one.err);
    EXPECT_TRUE(many.out == one.out);  // 65535 rows: not printed when they differ
}

}  // namespace
