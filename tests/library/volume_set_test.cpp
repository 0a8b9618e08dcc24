// A volume set opened through its index: each listed name found in the
// index's folder in any letter case, a name listed again read once, and
// what keeps one file from being read given with that file.
#include <gtest/gtest.h>

#include <filesystem>

#include "recorded_events.h"
#include "restool/volume_set.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace fs = std::filesystem;
using restool::ProblemKind;
using restool::VolumeSet;

namespace {

// A plain index listing `names`, 8 bytes each.
Bytes plainIndex(const std::vector<std::string>& names) {
    Bytes index;
    appendU16BE(index, static_cast<std::uint16_t>(names.size()));
    appendU16BE(index, 8);
    for (const std::string& name : names) {
        Bytes field(name.begin(), name.end());
        field.resize(8, 0);
        index.insert(index.end(), field.begin(), field.end());
    }
    return index;
}

Bytes oneEntryFile(const std::string& text) { return resourceFile({{"T.TXT", bytesOf(text), {}, {}, {}}}); }

TEST(LibraryVolumeSet, EachListedNameAsTheGamesFindIt) {
    struct Expected {
        std::string path;                 // under the set's folder
        std::optional<std::string> text;  // T.TXT of the file read; none: not read
        std::optional<ProblemKind> problem;
        std::string message;  // of the problem, as restool prints it after "FILE: "
        bool repeated = false;
    };
    struct Case {
        const char* what;
        std::vector<std::string> listed;
        std::vector<std::pair<std::string, Bytes>> files;  // beside the index
        std::vector<Expected> expected;
        std::vector<std::string> events;
    };
    const std::string at = "set/vol.cnf: ";
    const std::vector<Case> cases{
        {"exact names",
         {"A.RES", "B.RES"},
         {{"A.RES", oneEntryFile("a")}, {"B.RES", oneEntryFile("b")}},
         {{"A.RES", "a", {}, ""}, {"B.RES", "b", {}, ""}},
         {}},
        {"another letter case", {"a.res"}, {{"A.RES", oneEntryFile("a")}}, {{"A.RES", "a", {}, ""}}, {}},
        {"listed again in another case, read once",
         {"A.RES", "a.Res"},
         {{"A.RES", oneEntryFile("a")}},
         {{"A.RES", "a", {}, ""}, {"a.Res", {}, {}, "", true}},
         {"note " + at + "lists 'a.Res' again; it is read once"}},
        {"missing",
         {"GONE.RES"},
         {},
         {{"GONE.RES", {}, ProblemKind::NotFound, "cannot open: No such file or directory"}},
         {}},
        {"several in other cases",
         {"a.res"},
         {{"A.RES", oneEntryFile("a")}, {"A.res", oneEntryFile("b")}},
         {{"a.res",
           {},
           ProblemKind::NotFound,
           "lists 'a.res', which is not there; in other letter cases there are 'A.RES', 'A.res'"}},
         {}},
        {"not a plain name",
         {"../X.RES"},
         {},
         {{"../X.RES", {}, ProblemKind::Damaged, "lists '../X.RES', which is not a plain file name"}},
         {}},
        {"not a resource file",
         {"J.RES"},
         {{"J.RES", bytesOf("junk")}},
         {{"J.RES", {}, ProblemKind::Damaged, "damaged resource file: entry size 28267, not 30"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        fs::create_directory(dir / "set");
        writeFile(dir / "set/vol.cnf", plainIndex(c.listed));
        for (const auto& [name, bytes] : c.files) writeFile(dir / "set" / name, bytes);
        const fs::path before = fs::current_path();
        fs::current_path(dir.path());
        RecordedEvents events;
        const restool::Result<VolumeSet> set = VolumeSet::open("set/vol.cnf", events);
        fs::current_path(before);
        ASSERT_TRUE(set.ok()) << set.problem().text();
        EXPECT_EQ(set->index().format(), restool::Format::VolumeIndex);
        EXPECT_EQ(events.lines, c.events);
        ASSERT_EQ(set->files().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const restool::SetFile& file = set->files()[i];
            const Expected& expected = c.expected[i];
            SCOPED_TRACE(file.listedName);
            EXPECT_EQ(file.listedName, c.listed[i]);
            EXPECT_EQ(file.path, "set/" + expected.path);
            EXPECT_EQ(file.repeated, expected.repeated);
            ASSERT_EQ(file.container.has_value(), expected.text.has_value());
            if (expected.text) {
                const restool::Result<std::vector<std::uint8_t>> text = file.container->read(0);
                ASSERT_TRUE(text.ok());
                EXPECT_EQ(*text, bytesOf(*expected.text));
            }
            ASSERT_EQ(file.problem.has_value(), expected.problem.has_value());
            if (file.problem) {
                EXPECT_EQ(file.problem->kind, *expected.problem);
                EXPECT_EQ(file.problem->message, expected.message);
                // About the index when its listing is at fault, else about the file.
                const bool listing = expected.message.rfind("lists '", 0) == 0;
                EXPECT_EQ(file.problem->file, listing ? "set/vol.cnf" : "set/" + expected.path);
            }
        }
    }
}

TEST(LibraryVolumeSet, ANonIndexIsRefused) {
    ScratchDir dir;
    writeFile(dir / "one.res", oneEntryFile("a"));
    restool::Events quiet;
    const restool::Result<VolumeSet> set = VolumeSet::open((dir / "one.res").string(), quiet);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.problem().kind, ProblemKind::Invalid);
    EXPECT_EQ(set.problem().message, "not a volume index");
    const restool::Result<VolumeSet> none = VolumeSet::open((dir / "none.cnf").string(), quiet);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.problem().kind, ProblemKind::NotFound);
}

}  // namespace

namespace {

TEST(LibraryVolumeSet, TheSampleSet) {
    RecordedEvents events;
    const std::string index = std::string(SAMPLES_DIR) + "/volume/vol.cnf";
    const restool::Result<VolumeSet> set = VolumeSet::open(index, events);
    ASSERT_TRUE(set.ok()) << set.problem().text();
    EXPECT_TRUE(events.lines.empty());
    EXPECT_TRUE(set->index().volumeIndex().packed);
    ASSERT_EQ(set->files().size(), 2u);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"ONE.RES", {"REPEAT.TXT", "ZEROS.BIN"}}, {"TWO.RES", {"HELLO.TXT"}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const restool::SetFile& file = set->files()[i];
        EXPECT_EQ(file.listedName, expected[i].first);
        EXPECT_EQ(file.path, std::string(SAMPLES_DIR) + "/volume/" + expected[i].first);
        ASSERT_TRUE(file.container.has_value());
        EXPECT_EQ(file.container->path(), file.path);
        std::vector<std::string> names;
        for (const restool::Entry& entry : file.container->entries()) names.push_back(entry.name);
        EXPECT_EQ(names, expected[i].second);
    }
    EXPECT_EQ(set->files()[0].container->read(1)->size(), 4096u);
}

}  // namespace
