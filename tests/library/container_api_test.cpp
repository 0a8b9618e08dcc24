// The public Container against the bundled samples and small containers
// built here: what it reads, every problem it can give, and one container
// read from several threads at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "allocation_failure.h"
#include "restool/restool.h"
#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace fs = std::filesystem;
using restool::Container;
using restool::Format;
using restool::Method;
using restool::ProblemKind;

namespace {

std::string sample(const std::string& name) { return std::string(SAMPLES_DIR) + "/" + name; }

// size counts the decoded bytes, storedSize the bytes the entry takes in the file, and offset is
// counted from the start of the file.
struct ExpectedEntry {
    std::string name;
    std::uint64_t size;
    std::uint32_t storedSize;
    Method method;
    std::uint32_t offset;
};

TEST(LibraryContainer, TheSamplesReadAsTheirTablesSay) {
    struct Case {
        std::string file;
        Format format;
        std::vector<ExpectedEntry> entries;
    };
    // The offsets and stored sizes of one file fit together, as the data lies back to back:
    // ABC.BIN takes 16 bytes from 64, so NOTE.TXT starts at 80; README.TXT takes 92 from 46, so
    // ROOMS.TXT starts at 138.
    const std::vector<Case> cases{
        {"sample.res",
         Format::Resource,
         {{"ABC.BIN", 30, 16, Method::Packed, 64}, {"NOTE.TXT", 67, 67, Method::Stored, 80}}},
        {"sample.arc",
         Format::Archive,
         {{"README.TXT", 92, 92, Method::Stored, 46}, {"ROOMS.TXT", 381, 117, Method::Lzss, 138}}},
        {"volume/ONE.RES",
         Format::Resource,
         {{"REPEAT.TXT", 552, 64, Method::Packed, 64}, {"ZEROS.BIN", 4096, 56, Method::Packed, 128}}},
        {"volume/TWO.RES", Format::Resource, {{"HELLO.TXT", 37, 37, Method::Stored, 34}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const restool::Result<Container> opened = Container::open(sample(c.file));
        ASSERT_TRUE(opened.ok()) << opened.problem().text();
        EXPECT_EQ(opened->format(), c.format);
        EXPECT_EQ(opened->fileSize(), fs::file_size(sample(c.file)));
        EXPECT_TRUE(opened->listedFiles().empty());
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(opened->entries().size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const restool::Entry& entry = opened->entries()[i];
            const ExpectedEntry& expected = c.entries[i];
            EXPECT_EQ(entry.name, expected.name);
            EXPECT_EQ(entry.size, expected.size);
            EXPECT_EQ(entry.storedSize, expected.storedSize);
            EXPECT_EQ(entry.method, expected.method);
            EXPECT_EQ(entry.offset, expected.offset);
            EXPECT_FALSE(entry.dataOutsideFile);
            // What comes back is the decoded data, so its length is held against size and not
            // storedSize: ROOMS.TXT gives 381 bytes from 117.
            const restool::Result<std::vector<std::uint8_t>> bytes = opened->read(i);
            ASSERT_TRUE(bytes.ok()) << bytes.problem().text();
            EXPECT_EQ(bytes->size(), expected.size);
            EXPECT_EQ(opened->check(i), restool::EntryCondition::Ok);
            // Found by its name in any letter case.
            std::string lower = expected.name;
            // The cast to unsigned char keeps tolower defined for a char that is negative.
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // find gives an optional index, so a name that is not found fails here too.
            EXPECT_EQ(opened->find(lower), i);
        }
        EXPECT_EQ(opened->find("NO SUCH ENTRY"), std::nullopt);
    }
    // A stored entry is its bytes in the file.
    const restool::Result<Container> res = Container::open(sample("sample.res"));
    ASSERT_TRUE(res.ok());
    const std::vector<std::uint8_t> note = *res->read(1);
    // NOTE.TXT is 67 bytes at offset 80, so this compares bytes 80 to 146 of the file with what
    // read gave.
    EXPECT_TRUE(std::equal(note.begin(), note.end(), res->bytes().begin() + 80));

    const restool::Result<Container> index = Container::open(sample("volume/vol.cnf"));
    ASSERT_TRUE(index.ok());
    EXPECT_EQ(index->format(), Format::VolumeIndex);
    EXPECT_TRUE(index->entries().empty());
    ASSERT_EQ(index->listedFiles().size(), 2u);
    EXPECT_EQ(index->listedFiles()[0].name, "ONE.RES");
    // The decoded index has 4 bytes before its names and 32 for each name, so the second starts at
    // 4 + 32 = 36 and the whole is 4 + 2 * 32 = 68 bytes, the size expected below.
    EXPECT_EQ(index->listedFiles()[1].offset, 36u);
    EXPECT_TRUE(index->volumeIndex().packed);
    EXPECT_EQ(index->volumeIndex().storedSize, 44u);
    EXPECT_EQ(index->volumeIndex().size, 68u);
    EXPECT_EQ(index->volumeIndex().entrySize, 32u);
}

// Each call and what it gives when it cannot: the kind, the message as
// restool prints it, and for a system call its number and name.
TEST(LibraryProblems, EveryKindOfTheReadingCalls) {
    ScratchDir dir;
    writeFile(dir / "junk.bin", bytesOf("this is no container of any format"));
    // A directory can be opened for reading on Linux and fails only at the read, which is why its
    // row expects EISDIR from "read" and not from "open".
    fs::create_directory(dir / "folder.res");
    Bytes damaged = workedExamplePackedBlock();
    // Flipping one bit always changes the byte and keeps the block's length, so the container
    // still opens and the failure comes when the entry is read.
    damaged.back() ^= 1;  // its checksum
    const Bytes badPacked = resourceFile({{"ABC.BIN", damaged, std::nullopt, 30, std::nullopt}});
    // The call is kept as a function so that it runs in the loop, not while the table is built; a
    // failure armed during the building would hit the table's own allocations. Rows without a
    // system call keep the defaults, 0 and an empty name.
    struct Case {
        const char* what;
        std::function<restool::Problem()> call;
        ProblemKind kind;
        std::string text;
        int systemError = 0;
        std::string systemCall = {};
    };
    // Returns a Problem by value, as the result it is given is often a temporary. A success
    // becomes a default Problem, so that problem() is not asked of a good result.
    const auto problemOf = [](const auto& result) { return result.ok() ? restool::Problem{} : result.problem(); };
    const std::string missing = (dir / "missing.res").string();
    const std::string folder = (dir / "folder.res").string();
    const std::string junk = (dir / "junk.bin").string();
    // An archive's directory takes 2 bytes and 22 for each record, so 256 records need 2 + 256 *
    // 22 = 5634. In the messages an existing entry is counted from 1 (read(0) reports entry 1),
    // while an index past the end appears as it was passed.
    const std::vector<Case> cases{
        {"no such file", [&] { return problemOf(Container::open(missing)); }, ProblemKind::NotFound,
         missing + ": cannot open: " + std::strerror(ENOENT), ENOENT, "open"},
        {"a directory", [&] { return problemOf(Container::open(folder)); }, ProblemKind::System,
         folder + ": cannot read: " + std::strerror(EISDIR), EISDIR, "read"},
        {"no format", [&] { return problemOf(Container::open(junk)); }, ProblemKind::Damaged,
         junk + ": not a resource file, archive or volume index"},
        {"not of the format given",
         [&] { return problemOf(Container::fromBytes(badPacked, Format::Archive, "given.arc")); }, ProblemKind::Damaged,
         "given.arc: damaged archive: directory of 256 records needs 5634 bytes, the file has 50"},
        {"an entry that fails",
         [&] { return problemOf(Container::fromBytes(badPacked, std::nullopt, "bad.res")->read(0)); },
         ProblemKind::Damaged, "bad.res: entry 1 'ABC.BIN': checksum error"},
        {"no such entry", [&] { return problemOf(Container::fromBytes(badPacked, std::nullopt, "bad.res")->read(1)); },
         ProblemKind::Invalid, "bad.res: no entry 1"},
        {"memory out while reading bytes in",
         [&] {
             // Copied before the failure is armed, or the copy itself would take it; moving the
             // vector in then allocates nothing.
             std::vector<std::uint8_t> bytes = badPacked;
             failAnAllocation();
             return problemOf(Container::fromBytes(std::move(bytes), std::nullopt, "mem.res"));
         },
         ProblemKind::OutOfMemory, "mem.res: out of memory"},
        {"memory out while decoding",
         [&] {
             // Opened first, so that the failure falls in read(1), which has to decode the Lzss
             // entry ROOMS.TXT.
             const restool::Result<Container> opened = Container::open(sample("sample.arc"));
             failAnAllocation();
             return problemOf(opened->read(1));
         },
         ProblemKind::OutOfMemory, sample("sample.arc") + ": out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const restool::Problem problem = c.call();
        EXPECT_EQ(problem.kind, c.kind) << restool::problemKindName(problem.kind);
        EXPECT_EQ(problem.text(), c.text);
        EXPECT_EQ(problem.systemError, c.systemError);
        EXPECT_EQ(problem.call, c.systemCall);
    }
    // Arming clears this flag, so it speaks for the last row that armed a failure, the decoding
    // one. It also shows that no armed failure is left to hit a later test.
    EXPECT_TRUE(allocationFailed());
}

// Eight threads read every entry of one container at once, each many
// times, and all get the bytes one thread alone gets.
TEST(LibraryContainer, ThreadsReadEntriesOfOneContainerAtOnce) {
    // Entries of different bytes, so that a mix-up between threads shows.
    std::vector<ArchiveFixtureEntry> entries;
    // Entry 3, for example, is 8192 + 3 * 64 = 8384 bytes of value 3, so both length and content
    // tell the entries apart.
    for (int i = 0; i < 24; ++i)
        entries.push_back(
            {std::string("E").append(std::to_string(i)), Bytes(8192 + 64 * i, static_cast<std::uint8_t>(i))});
    entries.push_back({"LZSS.TXT", lzssWorkedExampleBlock(), true});
    const restool::Result<Container> opened = Container::fromBytes(archiveFile(entries));
    ASSERT_TRUE(opened.ok()) << opened.problem().text();
    std::vector<std::vector<std::uint8_t>> alone;
    for (std::size_t i = 0; i < opened->entries().size(); ++i) alone.push_back(*opened->read(i));
    // The reference reads are checked against known bytes first; otherwise threads that repeated
    // the same wrong answer would pass.
    ASSERT_EQ(alone.back(), bytesOf("ABCABCABC"));
    ASSERT_EQ(alone[3], Bytes(8192 + 192, 3));

    // One slot for each thread, so the counts need no lock.
    std::vector<int> mismatches(8, 0);
    {
        // The block's end joins the threads, which must happen before the counts are read below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                const Container mine = *opened;  // a copy shares the state
                for (int round = 0; round < 50; ++round)
                    for (std::size_t i = 0; i < mine.entries().size(); ++i) {
                        // Each thread starts at a different entry, so that at one moment they tend
                        // to read different ones: with 25 entries, thread 7 at i = 20 reads entry
                        // 27 % 25 = 2.
                        const std::size_t at = (i + static_cast<std::size_t>(t)) % mine.entries().size();
                        const restool::Result<std::vector<std::uint8_t>> bytes = mine.read(at);
                        if (!bytes.ok() || *bytes != alone[at] || mine.check(at) != restool::EntryCondition::Ok)
                            ++mismatches[static_cast<std::size_t>(t)];
                    }
            });
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace

namespace {

// A mapped input shortened to nothing under a caller that touches its
// bytes: the library does not end the process (the fault is the system's),
// unless the program asked for restool's stop.
TEST(LibraryContainerDeathTest, AnUnreadableMappingEndsTheProcessOnlyWhenAsked) {
    // In this style the child process runs the test again from its start, so it makes and cuts a
    // file of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir dir;
    const std::string path = (dir / "big.res").string();
    writeFile(path, resourceFile({{"BIG.BIN", Bytes(4 * 4096, 7), {}, {}, {}}}));
    const auto touchAfterCut = [&] {
        const restool::Result<Container> opened = Container::open(path);
        // Status 10 marks a failed preparation, apart from the SIGBUS and status 2 expected below
        // and from the 0 of a touch that went through.
        if (!opened.ok() || truncate(path.c_str(), 0) != 0) std::_Exit(10);
        // volatile makes the compiler keep the read although its value is dropped. With the file
        // cut to nothing, the page it touches has no data behind it.
        const volatile std::uint8_t* last = opened->bytes().data() + opened->bytes().size() - 1;
        (void)*last;
        std::_Exit(0);
    };
    EXPECT_EXIT(touchAfterCut(), testing::KilledBySignal(SIGBUS), "");
    // The stop is asked for inside the statement, so it takes effect only in this child process
    // and leaves the test program as it was.
    EXPECT_EXIT(
        {
            restool::endProcessOnUnreadableInput();
            touchAfterCut();
        },
        testing::ExitedWithCode(2),
        "^restool: an input file was shortened while it was read, or a read of it failed\n$");
}

}  // namespace
