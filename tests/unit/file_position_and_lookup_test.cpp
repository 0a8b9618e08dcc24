// What restool gets from the platform layer, in-process: positions in a
// stream past 4 GiB, and a file found by its name in any letter case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "file_lookup.h"
#include "platform/file_position.h"
#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Seek and tell past 4 GiB, in a sparse file of 5 GiB with a byte written
// at 4.5 GiB; an offset past what the system's positions hold is refused.
TEST(RestoolPlatform, PositionsPastFourGibibytes) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    constexpr std::uint64_t kMarked = 4 * kGiB + kGiB / 2;
    ScratchDir dir;
    const fs::path path = dir / "sparse.bin";
    writeFile(path, {});
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(5 * kGiB)), 0);
    {
        std::FILE* const out = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(platform::seekFromStart(out, kMarked));
        ASSERT_EQ(std::fputc('M', out), 'M');
        ASSERT_EQ(std::fclose(out), 0);
    }
    std::FILE* const in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(platform::seekFromStart(in, kMarked));
    EXPECT_EQ(platform::tellPosition(in), static_cast<std::int64_t>(kMarked));
    EXPECT_EQ(std::fgetc(in), 'M');
    EXPECT_EQ(platform::tellPosition(in), static_cast<std::int64_t>(kMarked + 1));
    EXPECT_TRUE(platform::seekFromEnd(in, kGiB / 2));
    EXPECT_EQ(platform::tellPosition(in), static_cast<std::int64_t>(kMarked));
    EXPECT_EQ(std::fgetc(in), 'M');
    errno = 0;
    EXPECT_FALSE(platform::seekFromStart(in, std::uint64_t{1} << 63));
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(platform::tellPosition(in), static_cast<std::int64_t>(kMarked + 1));
    std::fclose(in);
}

// A file is found by its name in any letter case: the exact name first,
// else the one name that differs only in case; several such, or a link or
// a directory of that name, are not taken for it.
TEST(RestoolPlatform, FilesAreFoundInAnyLetterCase) {
    ScratchDir dir;
    for (const char* name : {"ONE.RES", "one.res", "two.res", "Three.Res", "three.res"}) {
        std::ofstream(dir / name) << name;
    }
    fs::create_directory(dir / "FOUR.RES");
    fs::create_symlink("two.res", dir / "FIVE.RES");
    using Outcome = FileLookup::Outcome;
    const struct {
        const char* name;
        Outcome outcome;
        const char* file;  // Exact, OtherCase: the name found; Ambiguous: the candidates
    } cases[] = {
        {"ONE.RES", Outcome::Exact, "ONE.RES"},     {"one.res", Outcome::Exact, "one.res"},
        {"TWO.RES", Outcome::OtherCase, "two.res"}, {"THREE.RES", Outcome::Ambiguous, "Three.Res three.res"},
        {"four.res", Outcome::Missing, ""},         {"five.res", Outcome::Missing, ""},
        {"TWO.RE", Outcome::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileLookup lookup = findFileInAnyCase(dir.path().string(), c.name);
        EXPECT_EQ(lookup.outcome, c.outcome);
        std::string found = lookup.path.empty() ? "" : fs::path(lookup.path).filename().string();
        for (const std::string& candidate : lookup.candidates) found += (found.empty() ? "" : " ") + candidate;
        EXPECT_EQ(found, c.file);
        if (!lookup.path.empty()) {
            EXPECT_EQ(fs::path(lookup.path).parent_path(), dir.path());
        }
    }
    EXPECT_EQ(findFileInAnyCase(dir.path().string() + "/missing", "ONE.RES").outcome, Outcome::Missing);
}

}  // namespace
