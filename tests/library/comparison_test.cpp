// restool::compare in-process: two containers or volume sets compared entry
// by entry, the changes it gives, the problems of a side or an entry, and
// the messages it hands to the caller's Events, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "restool/comparison.h"
#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace {

FixtureEntry plain(std::string name, const std::string& data) { return {std::move(name), bytesOf(data), {}, {}, {}}; }

const std::string kThirty = "ABCABCABCABCABCABCABCABCABCABC";  // what ABC.BIN of the worked example decodes to

// Every message, as "SEVERITY FILE: REASON".
struct RecordedEvents : restool::Events {
    std::vector<std::string> messages;
    void message(restool::Severity severity, std::string_view file, std::string_view reason) override {
        const char* weight = severity == restool::Severity::Note     ? "note"
                             : severity == restool::Severity::Failed ? "failed"
                                                                     : "unusable";
        messages.push_back(std::string(weight) + " " + std::string(file) + ": " + std::string(reason));
    }
};

class Comparison : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "packed.res", resourceFile(workedExampleEntries()));  // ABC.BIN packed, XYZ.TXT stored
        writeFile(dir / "stored.arc", archiveFile({{"ABC.BIN", bytesOf(kThirty)}, {"XYZ.TXT", bytesOf("xyz")}}));
        writeFile(dir / "changed.res", resourceFile({plain("ABC.BIN", kThirty + "!"), plain("XYZ.TXT", "xyz")}));
        writeFile(dir / "edited.res", resourceFile({plain("ABC.BIN", kThirty), plain("XYZ.TXT", "xyw")}));
        writeFile(dir / "added.res",
                  resourceFile({plain("ABC.BIN", kThirty), plain("XYZ.TXT", "xyz"), plain("NEW.TXT", "n")}));
        writeFile(dir / "removed.res", resourceFile({plain("ABC.BIN", kThirty)}));
        // XYZ.TXT's data past the end of the file.
        writeFile(dir / "damaged.res",
                  resourceFile({plain("ABC.BIN", kThirty), {"XYZ.TXT", {}, 3, std::nullopt, 0xFFFFFF00u}}));
        // A volume set of both entries: ONE.RES holds ABC.BIN, TWO.RES XYZ.TXT.
        writeFile(dir / "vol.cnf", bytesOf(std::string("\0\2\0\x08ONE.RES\0TWO.RES\0", 20)));
        writeFile(dir / "ONE.RES", resourceFile({workedExampleEntries()[0]}));
        writeFile(dir / "TWO.RES", resourceFile({plain("XYZ.TXT", "xyz")}));
    }

    std::string at(const std::string& name) const { return (dir / name).string(); }

    restool::Result<restool::Comparison> compare(const std::string& a, const std::string& b,
                                                 const restool::CompareOptions& options = {}) {
        return restool::compare(at(a), at(b), options, events);
    }

    ScratchDir dir;
    RecordedEvents events;
};

TEST_F(Comparison, TheSameEntriesInAnotherFormatAndMethodAreNoChange) {
    for (const char* other : {"stored.arc", "vol.cnf", "packed.res"}) {
        const restool::Result<restool::Comparison> compared = compare("packed.res", other);
        ASSERT_TRUE(compared.ok()) << other;
        EXPECT_TRUE(compared->changes.empty()) << other;
        EXPECT_TRUE(compared->unreadable.empty()) << other;
        EXPECT_EQ(compared->status, 0) << other;
    }
    EXPECT_EQ(events.messages, std::vector<std::string>{});
}

TEST_F(Comparison, OneEntryChangedAddedOrRemovedIsExactlyThatChange) {
    struct Case {
        const char* b;
        restool::Change change;
        const char* name;
        std::optional<std::uint64_t> sizeA, sizeB;
        bool inA, inB;
    };
    const Case cases[] = {
        {"changed.res", restool::Change::Changed, "ABC.BIN", 30, 31, true, true},  // decoded sizes
        {"edited.res", restool::Change::Changed, "XYZ.TXT", 3, 3, true, true},     // one byte other
        {"added.res", restool::Change::Added, "NEW.TXT", std::nullopt, 1, false, true},
        {"removed.res", restool::Change::Removed, "XYZ.TXT", 3, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        const restool::Result<restool::Comparison> compared = compare("packed.res", c.b);
        ASSERT_TRUE(compared.ok()) << c.b;
        ASSERT_EQ(compared->changes.size(), 1u) << c.b;
        const restool::EntryChange& change = compared->changes[0];
        EXPECT_EQ(change.change, c.change) << c.b;
        EXPECT_EQ(change.name, c.name) << c.b;
        EXPECT_EQ(change.sizeA, c.sizeA) << c.b;
        EXPECT_EQ(change.sizeB, c.sizeB) << c.b;
        EXPECT_EQ(change.fileA, c.inA ? std::optional(at("packed.res")) : std::nullopt) << c.b;
        EXPECT_EQ(change.fileB, c.inB ? std::optional(at(c.b)) : std::nullopt) << c.b;
        EXPECT_FALSE(change.problemA || change.problemB) << c.b;
        EXPECT_EQ(compared->status, 1) << c.b;
        EXPECT_FALSE(compared->volumeSet);
    }
    EXPECT_EQ(events.messages, std::vector<std::string>{});
}

TEST_F(Comparison, AVolumeSetNamesTheListedFileOfEachChange) {
    const restool::Result<restool::Comparison> compared = compare("vol.cnf", "edited.res");
    ASSERT_TRUE(compared.ok());
    EXPECT_TRUE(compared->volumeSet);
    ASSERT_EQ(compared->changes.size(), 1u);
    EXPECT_EQ(compared->changes[0].name, "XYZ.TXT");
    EXPECT_EQ(compared->changes[0].fileA, at("TWO.RES"));  // the second file the index lists
    EXPECT_EQ(compared->changes[0].fileB, at("edited.res"));
}

TEST_F(Comparison, ADamagedSideIsItsProblemAndTheOtherSideStandsClear) {
    const restool::Result<restool::Comparison> compared = compare("damaged.res", "packed.res");
    ASSERT_TRUE(compared.ok());
    ASSERT_EQ(compared->changes.size(), 1u);
    const restool::EntryChange& change = compared->changes[0];
    EXPECT_EQ(change.change, restool::Change::Damaged);
    EXPECT_EQ(change.name, "XYZ.TXT");
    EXPECT_EQ(change.sizeA, 3u);  // declared, as nothing decodes
    EXPECT_EQ(change.sizeB, 3u);
    ASSERT_TRUE(change.problemA.has_value());
    EXPECT_EQ(change.problemA->kind, restool::ProblemKind::Damaged);
    EXPECT_EQ(change.problemA->text(), at("damaged.res") + ": entry 2 'XYZ.TXT': data outside the file");
    EXPECT_FALSE(change.problemB.has_value());
    EXPECT_EQ(compared->status, 1);
    EXPECT_EQ(events.messages,
              std::vector<std::string>{"failed " + at("damaged.res") + ": entry 2 'XYZ.TXT': data outside the file"});
}

TEST_F(Comparison, ASideThatCannotBeReadIsStatusTwoAndNothingIsCompared) {
    restool::CompareOptions asArchive;
    asArchive.format = restool::Format::Archive;
    struct Case {
        const char* a;
        const char* b;
        restool::CompareOptions options;
        restool::ProblemKind kind;
    };
    const Case cases[] = {
        {"packed.res", "missing.res", {}, restool::ProblemKind::NotFound},
        {"stored.arc", "packed.res", asArchive, restool::ProblemKind::Damaged},  // B is no archive
    };
    for (const Case& c : cases) {
        events.messages.clear();
        const restool::Result<restool::Comparison> compared = compare(c.a, c.b, c.options);
        ASSERT_TRUE(compared.ok()) << c.b;
        EXPECT_TRUE(compared->changes.empty()) << c.b;
        ASSERT_EQ(compared->unreadable.size(), 1u) << c.b;
        EXPECT_EQ(compared->unreadable[0].kind, c.kind) << c.b;
        EXPECT_EQ(compared->unreadable[0].file, at(c.b)) << c.b;
        EXPECT_EQ(compared->status, 2) << c.b;
        ASSERT_FALSE(events.messages.empty()) << c.b;
        EXPECT_EQ(events.messages[0], "unusable " + compared->unreadable[0].text()) << c.b;
    }
}

TEST_F(Comparison, NamesChooseTheEntriesOnBothSidesAndOneThatMatchesNothingIsTold) {
    restool::CompareOptions options;
    options.names = {"xyz.*", "NOPE"};
    const restool::Result<restool::Comparison> compared = compare("packed.res", "changed.res", options);
    ASSERT_TRUE(compared.ok());
    EXPECT_TRUE(compared->changes.empty());  // ABC.BIN, the one changed, is not chosen
    EXPECT_EQ(compared->status, 1);
    EXPECT_EQ(events.messages, std::vector<std::string>{"failed " + at("packed.res") + ", " + at("changed.res") +
                                                        ": no entry matches 'NOPE'"});

    restool::CompareOptions excluding;
    excluding.exclusions = {"abc.bin"};
    const restool::Result<restool::Comparison> left = compare("packed.res", "changed.res", excluding);
    ASSERT_TRUE(left.ok());
    EXPECT_TRUE(left->changes.empty());
    EXPECT_EQ(left->status, 0);
}

// The file of side B cut short while it is compared (here from the message
// that a name matched nothing, which comes after the entries are paired):
// the comparison gives a problem, not changes read from a file that is no
// longer there. POSIX only: a mapped file on Windows cannot be cut short.
TEST_F(Comparison, AFileCutShortUnderTheComparisonIsAProblem) {
    struct Cutting : RecordedEvents {
        std::filesystem::path victim;
        void message(restool::Severity severity, std::string_view file, std::string_view reason) override {
            RecordedEvents::message(severity, file, reason);
            std::filesystem::resize_file(victim, 0);
        }
    } cutting;
    cutting.victim = dir / "changed.res";
    restool::CompareOptions options;
    options.names = {"NOPE"};
    const restool::Result<restool::Comparison> compared =
        restool::compare(at("packed.res"), at("changed.res"), options, cutting);
    ASSERT_FALSE(compared.ok());
    EXPECT_EQ(compared.problem().kind, restool::ProblemKind::Damaged);
    EXPECT_EQ(compared.problem().text(), "an input file was shortened while it was read, or a read of it failed");
}

// An allocation that fails on the way (here in the caller's own Events,
// the one place a test can make it fail at will) is the OutOfMemory
// problem: nothing is thrown out of the call.
TEST_F(Comparison, AFailedAllocationIsTheOutOfMemoryProblem) {
    struct Starved : restool::Events {
        void message(restool::Severity, std::string_view, std::string_view) override { throw std::bad_alloc(); }
    } starved;
    const restool::Result<restool::Comparison> compared =
        restool::compare(at("damaged.res"), at("packed.res"), {}, starved);
    ASSERT_FALSE(compared.ok());
    EXPECT_EQ(compared.problem().kind, restool::ProblemKind::OutOfMemory);
    EXPECT_EQ(compared.problem().text(), "out of memory");
}

}  // namespace
