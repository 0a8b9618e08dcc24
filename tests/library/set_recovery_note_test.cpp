// A volume set whose write a stopped run left finished but not cleared up
// (its journal says every new file is in place) is completed when a call
// next opens it, and the note that says so goes to the Events of that
// call: whichever call opens the set, a caller of the library hears it
// through its own Events, never anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "recorded_events.h"
#include "restool/comparison.h"
#include "restool/container.h"
#include "restool/editing.h"
#include "restool/extraction.h"
#include "restool/inspection.h"
#include "restool/volume_set.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace fs = std::filesystem;

namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes plainIndex(const std::vector<std::string>& names) {
    Bytes index = {static_cast<std::uint8_t>(names.size() >> 8), static_cast<std::uint8_t>(names.size() & 0xff), 0, 8};
    for (const std::string& name : names) {
        index.insert(index.end(), name.begin(), name.end());
        index.insert(index.end(), 8 - name.size(), 0);
    }
    return index;
}

Bytes resourceOf(const std::string& name, const std::string& content) {
    return resourceFile({FixtureEntry{name, bytesOf(content), {}, {}, {}}});
}

// The journal's record of `names`, each a file that existed before.
std::string journal(const std::vector<std::string>& names) {
    std::string text = "restool set journal 1\nstate moved\n";
    for (const std::string& name : names) {
        text += "old ";
        for (const unsigned char c : name) {
            static constexpr char kDigits[] = "0123456789abcdef";
            text += kDigits[c >> 4];
            text += kDigits[c & 15];
        }
        text += "\n";
    }
    return text + "end\n";
}

// The new set in place, its old files kept beside it and the journal of
// the write still there: what a run stopped just before it cleared up leaves.
void layOutFinishedWrite(const fs::path& dir) {
    writeFile(dir / "vol.cnf", plainIndex({"ONE.RES"}));
    writeFile(dir / "ONE.RES", resourceOf("A.TXT", "new one"));
    writeFile(dir / ".vol.cnf.restool-old", plainIndex({"ONE.RES"}));
    writeFile(dir / ".ONE.RES.restool-old", resourceOf("A.TXT", "old one"));
    const std::string record = journal({"ONE.RES", "vol.cnf"});
    writeFile(dir / ".vol.cnf.restool-journal", bytesOf(record));
}

struct OpeningCall {
    const char* what;
    std::function<void(const fs::path& dir, restool::Events& events)> call;
};

const std::vector<OpeningCall> kCalls = {
    {"Container::open",
     [](const fs::path& dir, restool::Events& events) {
         ASSERT_TRUE(restool::Container::open((dir / "vol.cnf").string(), std::nullopt, events));
     }},
    {"VolumeSet::open",
     [](const fs::path& dir, restool::Events& events) {
         ASSERT_TRUE(restool::VolumeSet::open((dir / "vol.cnf").string(), events));
     }},
    {"inspect",
     [](const fs::path& dir, restool::Events& events) {
         restool::InspectionOptions options;
         options.files = {(dir / "vol.cnf").string()};
         ASSERT_TRUE(restool::inspect(options, events));
     }},
    {"extract",
     [](const fs::path& dir, restool::Events& events) {
         restool::ExtractionOptions options;
         options.directory = (dir / "out").string();
         ASSERT_TRUE(restool::extract((dir / "vol.cnf").string(), options, events));
     }},
    {"diff",
     [](const fs::path& dir, restool::Events& events) {
         ASSERT_TRUE(restool::compare((dir / "vol.cnf").string(), (dir / "vol.cnf").string(), {}, events));
     }},
    {"create like",
     [](const fs::path& dir, restool::Events& events) {
         writeFile(dir / "A.TXT", bytesOf("fresh"));
         restool::CreateOptions options;
         options.output = (dir / "made" / "vol.cnf").string();
         options.like = (dir / "vol.cnf").string();
         options.files = {(dir / "A.TXT").string()};
         ASSERT_TRUE(restool::create(options, events));
     }},
    {"replace",
     [](const fs::path& dir, restool::Events& events) {
         writeFile(dir / "A.TXT", bytesOf("fresh"));
         restool::ReplaceOptions options;
         options.container = (dir / "vol.cnf").string();
         options.updates = {(dir / "A.TXT").string()};
         ASSERT_TRUE(restool::replace(options, events));
     }},
};

TEST(SetRecoveryNote, GoesToTheEventsOfTheCallThatOpensTheSet) {
    for (const OpeningCall& c : kCalls) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        layOutFinishedWrite(dir.path());
        RecordedEvents events;
        c.call(dir.path(), events);
        const std::string note = "note " + (dir.path() / "vol.cnf").string() +
                                 ": an unfinished write of this set was completed: the new files are in place";
        EXPECT_EQ(std::count(events.lines.begin(), events.lines.end(), note), 1)
            << ::testing::PrintToString(events.lines);
        // The write was completed: the journal and the old files are gone.
        EXPECT_FALSE(fs::exists(dir.path() / ".vol.cnf.restool-journal"));
        EXPECT_FALSE(fs::exists(dir.path() / ".ONE.RES.restool-old"));
    }
}

}  // namespace
