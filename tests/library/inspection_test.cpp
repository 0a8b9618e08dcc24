// list and test through the library: per entry its check, the messages in
// the order restool prints them, the status; the worker pool, the bound
// on shared data, cancelling, and an input shortened while it is read.
#include <gtest/gtest.h>

#include <filesystem>

#include "allocation_failure.h"
#include "recorded_events.h"
#include "restool/inspection.h"
#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace fs = std::filesystem;
using restool::EntryCheck;
using restool::EntryCondition;
using restool::ProblemKind;

namespace {

// Flips the lowest bit of the last byte, which changes that byte whatever its value. The block
// keeps its length, so the entry still lies inside the file and the fault shows only when it is
// decoded.
Bytes packedBlockWithBadChecksum() {
    Bytes block = workedExamplePackedBlock();
    block.back() ^= 1;
    return block;
}

// GOOD.BIN packed, BAD.BIN failing its checksum, FAR.TXT past the end.
Bytes mixedResourceFile() {
    // The order counts: messages number entries from one, so BAD.BIN is entry 2 and FAR.TXT entry
    // 3 in the texts the tests expect.
    return resourceFile({{"GOOD.BIN", workedExamplePackedBlock(), std::nullopt, 30, std::nullopt},
                         {"BAD.BIN", packedBlockWithBadChecksum(), std::nullopt, 30, std::nullopt},
                         {"FAR.TXT", bytesOf("far"), std::nullopt, std::nullopt, 5000}});
}

// `count` stored entries all pointing at one block of `size` bytes: past
// the bound of what the file could give without sharing.
Bytes sharingArchive(std::size_t count, std::uint32_t size) {
    std::vector<ArchiveFixtureEntry> entries;
    // The offset all entries share: 2 bytes and then 22 for each entry, so 442 for 20 entries. A
    // change of the entry count moves it, which is why it is computed and not fixed.
    const auto start = static_cast<std::uint32_t>(2 + 22 * count);
    // Only S0 brings bytes along. The others carry none, but state the same size and the same
    // start, so each claims the block of S0 as its own.
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(
            ArchiveFixtureEntry(std::string("S").append(std::to_string(i)), i == 0 ? Bytes(size, 'x') : Bytes{})
                .withSize(size)
                .at(start));
    return archiveFile(entries);
}

// Keeps the order of the checks, so that comparing the result with a list also checks which entry
// has which condition.
std::vector<EntryCondition> conditionsOf(const std::vector<EntryCheck>& checks) {
    std::vector<EntryCondition> conditions;
    for (const EntryCheck& check : checks) conditions.push_back(check.condition);
    return conditions;
}

// Runs each test inside its own scratch directory, so that files can be named relatively and the
// messages hold plain names such as mixed.res, with no path that differs from run to run.
class LibraryInspection : public testing::Test {
protected:
    void SetUp() override {
        before_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // The working directory belongs to the whole process. It is put back here, before dir_ is
    // destroyed along with the fixture, so the process is not left standing in a removed
    // directory.
    void TearDown() override { fs::current_path(before_); }

    ScratchDir dir_;
    fs::path before_;
};

// Each case is one inspect call, given as its options and all that must come back: the messages,
// the status, and per file the number of entries and their conditions.
TEST_F(LibraryInspection, ListAndTestGiveTheMessagesInOrder) {
    writeFile("mixed.res", mixedResourceFile());
    writeFile("junk.bin", bytesOf("no container"));
    struct Case {
        const char* what;
        bool decode;
        std::vector<std::string> files, names, exclusions;
        std::vector<std::string> events;
        int status;
        std::vector<std::size_t> shownEntries;  // of each file handed over
        // One list for each file, in the order of files. It is empty when decode is off, since
        // listing makes no checks, and it is not compared for a file that has no container.
        std::vector<std::vector<EntryCondition>> checks;
    };
    // In these cases the status is 1 when an entry fails or a name matches nothing, and 2 when a
    // file cannot be read at all, even if the next one can. Names match without regard to case:
    // good.bin selects GOOD.BIN, and *.bin excludes both BIN entries and leaves FAR.TXT alone.
    const std::vector<Case> cases{
        {"list: the table says one entry is past the end",
         false,
         {"mixed.res"},
         {},
         {},
         {"failed mixed.res: entry 3 'FAR.TXT': data outside the file"},
         1,
         {3},
         {{}}},
        {"test: each failure in entry order",
         true,
         {"mixed.res"},
         {},
         {},
         {"failed mixed.res: entry 2 'BAD.BIN': checksum error",
          "failed mixed.res: entry 3 'FAR.TXT': data outside the file"},
         1,
         {3},
         {{EntryCondition::Ok, EntryCondition::ChecksumError, EntryCondition::DataOutsideFile}}},
        {"test of the entries named; a name that matches nothing",
         true,
         {"mixed.res"},
         {"good.bin", "NONE*"},
         {},
         {"failed mixed.res: no entry matches 'NONE*'"},
         1,
         {1},
         {{EntryCondition::Ok}}},
        {"an unreadable file, with the hint, then the next",
         false,
         {"junk.bin", "mixed.res"},
         {"GOOD.BIN"},
         {},
         {"unusable junk.bin: not a resource file, archive or volume index",
          "told Try --format res, arc or vol to read it as one of them."},
         2,
         {0, 1},
         {{}, {}}},
        {"excluded entries are not decoded",
         true,
         {"mixed.res"},
         {},
         {"*.bin"},
         {"failed mixed.res: entry 3 'FAR.TXT': data outside the file"},
         1,
         {1},
         {{EntryCondition::DataOutsideFile}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restool::InspectionOptions options;
        options.files = c.files;
        options.names = c.names;
        options.exclusions = c.exclusions;
        options.decode = c.decode;
        RecordedEvents events;
        const restool::Result<restool::InspectionOutcome> run = restool::inspect(options, events);
        ASSERT_TRUE(run.ok()) << run.problem().text();
        EXPECT_EQ(events.lines, c.events);
        EXPECT_EQ(run->status, c.status);
        // Has to stop the test on a mismatch, because the loop below uses the same index for the
        // results and for the expected lists.
        ASSERT_EQ(run->files.size(), c.shownEntries.size());
        for (std::size_t i = 0; i < run->files.size(); ++i) {
            const restool::InspectedFile& file = run->files[i];
            EXPECT_EQ(file.path, c.files[i]);
            // A file has either a container or an error, never both and never neither.
            EXPECT_EQ(file.container.has_value(), file.error.empty());
            EXPECT_EQ(file.entries().size(), c.shownEntries[i]);
            if (file.container) {
                EXPECT_EQ(conditionsOf(file.checks), c.checks[i]);
            }
        }
    }
}

// The index, then each file it lists, its names matched over all of them.
TEST_F(LibraryInspection, AVolumeSetIsWalkedFileByFile) {
    fs::create_directory("set");
    writeFile("set/ONE.RES", resourceFile({{"A.TXT", bytesOf("a"), {}, {}, {}}}));
    writeFile("set/TWO.RES", resourceFile({{"B.TXT", bytesOf("b"), {}, {}, {}}}));
    // The length is given because the text begins with a zero byte and holds more of them; without
    // it the string would end up empty. The 28 bytes are 4 in front and three names of 8 with
    // their closing zeros. The third name repeats the first in lower case, and two.res has to find
    // TWO.RES.
    writeFile("set/vol.cnf", bytesOf(std::string("\0\3\0\x08ONE.RES\0two.res\0one.res\0", 28)));
    restool::InspectionOptions options;
    options.files = {"set/vol.cnf"};
    // b.txt is found in TWO.RES only and C.TXT nowhere. ONE.RES must not cause a complaint about
    // b.txt, so unmatched names can be told only after the last file.
    options.names = {"b.txt", "C.TXT"};
    options.decode = true;
    RecordedEvents events;
    std::vector<std::string> visited;
    const restool::Result<restool::InspectionOutcome> run =
        restool::inspect(options, events, [&](const restool::InspectedFile& file) {
            visited.push_back(file.path + " " + std::to_string(file.entries().size()));
            // Visits go into the same list as the messages, so the comparison below also checks
            // their order: the note and the failure come after all three visits.
            events.lines.push_back("visited " + file.path);
        });
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->files.empty());  // handed over instead
    EXPECT_EQ(visited, (std::vector<std::string>{"set/vol.cnf 0", "set/ONE.RES 0", "set/TWO.RES 1"}));
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"visited set/vol.cnf", "visited set/ONE.RES", "visited set/TWO.RES",
                                        "note set/vol.cnf: lists 'one.res' again; it is read once",
                                        "failed set/vol.cnf: no entry matches 'C.TXT'"}));
    EXPECT_EQ(run->status, 1);
}

// Entries that share their data past the bound are not decoded unless
// allowed; with any number of workers the checks and messages are the
// same, in entry order.
TEST_F(LibraryInspection, SharedDataAndWorkers) {
    // The 20 entries claim 20 * 1000 = 20000 bytes between them, while the block they point at
    // holds 1000. Opened from bytes, the container has no path, and its messages say (memory)
    // instead.
    const restool::Result<restool::Container> opened = restool::Container::fromBytes(sharingArchive(20, 1000));
    ASSERT_TRUE(opened.ok()) << opened.problem().text();
    for (const bool allowShared : {false, true}) {
        // Holds the messages of the one-worker run, which those of the other worker counts must
        // equal. It starts empty for each allowShared, because the wording differs between the
        // two.
        std::vector<std::string> first;
        for (const unsigned jobs : {1u, 4u, 0u}) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs, allowShared " + std::to_string(allowShared));
            RecordedEvents events;
            const restool::Result<restool::TestOutcome> outcome =
                restool::testContainer(*opened, nullptr, {jobs, allowShared}, events);
            ASSERT_TRUE(outcome.ok()) << outcome.problem().text();
            EXPECT_EQ(outcome->status, allowShared ? 0 : 1);
            const std::vector<EntryCheck>* checks = &outcome->checks;
            ASSERT_EQ(checks->size(), 20u);
            // S0 is the first to use the block, so it is decoded in both modes; only the 19 after
            // it count as sharing.
            EXPECT_FALSE((*checks)[0].failed());
            for (std::size_t i = 1; i < 20; ++i) {
                EXPECT_EQ((*checks)[i].sharedNotDecoded, !allowShared);
                EXPECT_EQ(std::string(restool::checkText((*checks)[i])), allowShared ? "ok" : "shared, not decoded");
            }
            const std::string sharing = "(memory): entry 2 'S1': shares its stored data with entry 1 'S0'";
            EXPECT_EQ(events.lines.size(), 19u);
            EXPECT_EQ(events.lines[0], allowShared ? "note " + sharing
                                                   : "failed " + sharing + ", not decoded (--allow-shared decodes it)");
            if (first.empty()) first = events.lines;
            EXPECT_EQ(events.lines, first);
            ASSERT_FALSE(events.steps.empty());
            EXPECT_TRUE(events.steps.back().finished);
        }
    }
    // Some entries only, in the order given.
    RecordedEvents events;
    // These are indexes from zero, while messages count from one: index 3 is entry 4, 'S3'.
    // Although it is asked for first, S0 still counts as the one whose data is shared.
    const std::vector<std::size_t> some{3, 0};
    const restool::Result<restool::TestOutcome> part = restool::testContainer(*opened, &some, {2, true}, events);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->checks.size(), 2u);
    EXPECT_EQ(part->status, 0);
    EXPECT_EQ(events.lines,
              (std::vector<std::string>{"note (memory): entry 4 'S3': shares its stored data with entry 1 'S0'"}));
}

TEST_F(LibraryInspection, ProblemsOfATest) {
    writeFile("mixed.res", mixedResourceFile());
    const restool::Result<restool::Container> opened = restool::Container::open("mixed.res");
    ASSERT_TRUE(opened.ok());

    // Cancelled at the first step: no further entry is taken.
    RecordedEvents cancelling;
    cancelling.cancelAtStep = 1;
    const restool::Result<restool::TestOutcome> cancelled =
        restool::testContainer(*opened, nullptr, {1, false}, cancelling);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.problem().kind, ProblemKind::Cancelled);
    ASSERT_EQ(cancelling.steps.size(), 2u);  // the one refused, then the end of the work
    EXPECT_EQ(cancelling.steps[0].done, 1u);
    EXPECT_TRUE(cancelling.steps[1].finished);
    EXPECT_EQ(cancelling.steps[1].done, 1u);
    restool::InspectionOptions options;
    options.files = {"mixed.res"};
    options.decode = true;
    RecordedEvents cancellingRun;
    cancellingRun.cancelAtStep = 1;
    // The same cancel through inspect: the whole call becomes a problem, not an outcome that holds
    // some of the files.
    const restool::Result<restool::InspectionOutcome> cancelledRun = restool::inspect(options, cancellingRun);
    ASSERT_FALSE(cancelledRun.ok());
    EXPECT_EQ(cancelledRun.problem().kind, ProblemKind::Cancelled);

    // What is no container has no entries to test; nor is there an entry 3.
    restool::Events quiet;
    const restool::Result<restool::Container> index =
        restool::Container::fromBytes(bytesOf(std::string("\0\1\0\x08ONE.RES\0", 12)), restool::Format::VolumeIndex);
    ASSERT_TRUE(index.ok()) << index.problem().text();
    EXPECT_EQ(restool::testContainer(*index, nullptr, {}, quiet).problem().kind, ProblemKind::Invalid);
    // mixed.res has three entries, indexes 0 to 2, so 3 is the first that is out of range.
    const std::vector<std::size_t> past{3};  // one past the last
    EXPECT_EQ(restool::testContainer(*opened, &past, {}, quiet).problem().kind, ProblemKind::Invalid);

    // Memory that runs out.
    failAnAllocation();
    const restool::Result<restool::TestOutcome> starved = restool::testContainer(*opened, nullptr, {}, quiet);
    ASSERT_FALSE(starved.ok());
    EXPECT_EQ(starved.problem().kind, ProblemKind::OutOfMemory);
    EXPECT_TRUE(allocationFailed());
}

// Shortened by another program after it was mapped, within its last page
// (which then reads as zeros past the new end, no fault): the test ends
// with Damaged, not with any entry called ok, and the caller is not exited.
TEST_F(LibraryInspection, AnInputShortenedWhileItIsReadIsDamaged) {
    writeFile("cut.res",
              resourceFile({{"A.TXT", Bytes(100, 'a'), {}, {}, {}}, {"B.TXT", Bytes(100, 'b'), {}, {}, {}}}));
    const restool::Result<restool::Container> opened = restool::Container::open("cut.res");
    ASSERT_TRUE(opened.ok());
    // The two entries alone hold 200 bytes, so a file of 150 has lost part of their data, while
    // the container still goes by the table it read before.
    fs::resize_file("cut.res", 150);
    RecordedEvents events;
    const restool::Result<restool::TestOutcome> checks = restool::testContainer(*opened, nullptr, {}, events);
    ASSERT_FALSE(checks.ok());
    EXPECT_EQ(checks.problem().kind, ProblemKind::Damaged);
    EXPECT_EQ(checks.problem().text(), restool::inputShortenedMessage());
    // The text is spelled out as well, so that a change of wording in inputShortenedMessage does
    // not pass unnoticed.
    EXPECT_EQ(checks.problem().text(), "an input file was shortened while it was read, or a read of it failed");
}

}  // namespace
