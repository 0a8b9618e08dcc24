// The library's extraction through its public calls only: the files written
// are the bytes the entries decode to, nothing is written through a link or
// over a file without `force`, a cancel leaves no half-written file, a sink
// gets the entries' bytes, and nothing a callback throws leaves the call.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "restool/container.h"
#include "restool/extraction.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = SAMPLES_DIR;

// What the call told, each message as "SEVERITY FILE: REASON".
struct RecordedEvents : restool::Events {
    std::vector<std::string> messages;
    int steps = 0;
    void message(restool::Severity severity, std::string_view file, std::string_view reason) override {
        const char* weight = severity == restool::Severity::Note     ? "note"
                             : severity == restool::Severity::Failed ? "failed"
                                                                     : "unusable";
        messages.push_back(std::string(weight) + " " + std::string(file) + ": " + std::string(reason));
    }
    bool progress(const restool::ProgressStep& step) override {
        if (step.finished) return true;
        ++steps;
        return true;
    }
};

std::string textOf(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every entry of `container`, as the library decodes it, keyed by where
// extracting it puts it: `prefix` and its name.
void expectDecoded(const restool::Container& container, Tree& expected, const std::string& prefix = "") {
    for (std::size_t i = 0; i < container.entries().size(); ++i) {
        restool::Result<std::vector<std::uint8_t>> bytes = container.read(i);
        ASSERT_TRUE(bytes) << bytes.problem().text();
        expected[prefix + container.entries()[i].name] = textOf(*bytes);
    }
}

// Everything below `root`, without the directories; none when `root` was
// never made.
Tree filesBelow(const fs::path& root) {
    Tree files;
    if (!fs::exists(root)) return files;
    for (const auto& [path, node] : snapshot(root))
        if (node.kind != TreeNode::Kind::Directory) files[path] = node;
    return files;
}

TEST(LibraryExtraction, SamplesAreWrittenAsTheirEntriesDecode) {
    struct Case {
        const char* what;
        fs::path input;
        bool flat;
    };
    const Case cases[] = {
        {"a resource file", kSamples / "sample.res", false},
        {"an archive", kSamples / "sample.arc", false},
        {"a volume set, a folder a listed file", kSamples / "volume" / "vol.cnf", false},
        {"a volume set, flat", kSamples / "volume" / "vol.cnf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        Tree expected;
        restool::Result<restool::Container> opened = restool::Container::open(c.input.string());
        ASSERT_TRUE(opened) << opened.problem().text();
        if (opened->format() == restool::Format::VolumeIndex) {
            for (const restool::ListedFile& listed : opened->listedFiles()) {
                restool::Result<restool::Container> file =
                    restool::Container::open((c.input.parent_path() / listed.name).string());
                ASSERT_TRUE(file) << file.problem().text();
                expectDecoded(*file, expected, c.flat ? "" : listed.name + "/");
            }
        } else {
            expectDecoded(*opened, expected);
        }
        ASSERT_GT(expected.size(), 1u);
        RecordedEvents events;
        restool::ExtractionOptions options;
        options.directory = (dir / "out").string();
        options.flat = c.flat;
        options.jobs = 3;
        std::vector<std::string> toldAsWritten;
        options.written = [&](const restool::ExtractedFile& file) { toldAsWritten.push_back(file.path); };
        restool::Result<restool::ExtractionOutcome> done = restool::extract(c.input.string(), options, events);
        ASSERT_TRUE(done) << done.problem().text();
        EXPECT_EQ(done->status, 0);
        EXPECT_EQ(events.messages, std::vector<std::string>{});
        EXPECT_EQ(filesBelow(dir / "out"), expected);
        ASSERT_EQ(done->written.size(), expected.size());
        for (std::size_t k = 0; k < done->written.size(); ++k) {
            const restool::ExtractedFile& file = done->written[k];
            EXPECT_EQ(file.path, toldAsWritten[k]);
            EXPECT_EQ(file.size, readFile(file.path).size());
            EXPECT_EQ(file.condition, restool::EntryCondition::Ok);
        }
    }
}

// What stands at out/XYZ.TXT before the run, and what force does to it.
TEST(LibraryExtraction, NothingIsWrittenOverAFileOrThroughALink) {
    struct Case {
        const char* what;
        bool link;
        bool force;
        Tree files;  // the scratch directory afterwards, but in.res and out/ABC.BIN
        std::vector<std::string> messages;
        int status;
    };
    const std::string refused = "failed out/XYZ.TXT: exists (--force overwrites it)";
    const Case cases[] = {
        {"a file is kept", false, false, {{"out/XYZ.TXT", "old"}}, {refused}, 1},
        {"a link is not followed",
         true,
         false,
         {{"out/XYZ.TXT", TreeNode::link("../victim")}, {"victim", "old"}},
         {refused},
         1},
        {"force replaces the file", false, true, {{"out/XYZ.TXT", "xyz"}}, {}, 0},
        {"force replaces the link, not what it points to",
         true,
         true,
         {{"out/XYZ.TXT", "xyz"}, {"victim", "old"}},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", resourceFile(workedExampleEntries()));
        fs::create_directory(dir / "out");
        if (c.link) {
            writeFile(dir / "victim", bytesOf("old"));
            fs::create_symlink("../victim", dir / "out/XYZ.TXT");
        } else {
            writeFile(dir / "out/XYZ.TXT", bytesOf("old"));
        }
        // The paths of messages as given: the run is made from the scratch directory.
        const fs::path before = fs::current_path();
        fs::current_path(dir.path());
        RecordedEvents events;
        restool::ExtractionOptions options;
        options.directory = "out";
        options.force = c.force;
        restool::Result<restool::ExtractionOutcome> done = restool::extract("in.res", options, events);
        fs::current_path(before);
        ASSERT_TRUE(done) << done.problem().text();
        EXPECT_EQ(done->status, c.status);
        EXPECT_EQ(events.messages, c.messages);
        Tree files = c.files;
        files["in.res"] = text(resourceFile(workedExampleEntries()));
        files["out"] = TreeNode::directory();
        files["out/ABC.BIN"] = "ABCABCABCABCABCABCABCABCABCABC";
        EXPECT_EQ(snapshot(dir.path()), files);
        if (c.status != 0) {
            ASSERT_EQ(done->notWritten.size(), 1u);
            EXPECT_EQ(done->notWritten[0].name, "XYZ.TXT");
            EXPECT_EQ(done->notWritten[0].reason, "exists (--force overwrites it)");
        } else {
            EXPECT_EQ(done->notWritten.size(), 0u);
        }
    }
}

// An entry whose data runs past the end of the file: reported and left
// out, or with keepDamaged written as far as it goes (zeros for the rest).
TEST(LibraryExtraction, ADamagedEntryIsLeftOutOrKeptAsFarAsItGoes) {
    struct Case {
        bool keepDamaged;
        Tree files;
        std::size_t written;
        std::vector<std::string> notWritten;  // their reasons
        std::string message;
    };
    const Case cases[] = {
        {false, {}, 0, {"data outside the file, not extracted"}, ": data outside the file, not extracted"},
        {true, {{"A.BIN", std::string("xy\0\0", 4)}}, 1, {}, ": data outside the file, written as far as it decodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keepDamaged ? "kept" : "left out");
        ScratchDir dir;
        // Four bytes declared, two stored before the end of the file.
        writeFile(dir / "in.res", resourceFile({{"A.BIN", bytesOf("xy"), 4, {}, {}}}));
        RecordedEvents events;
        restool::ExtractionOptions options;
        options.directory = (dir / "out").string();
        options.keepDamaged = c.keepDamaged;
        restool::Result<restool::ExtractionOutcome> done = restool::extract((dir / "in.res").string(), options, events);
        ASSERT_TRUE(done) << done.problem().text();
        EXPECT_EQ(done->status, 1);
        ASSERT_EQ(events.messages.size(), 1u);
        EXPECT_TRUE(events.messages[0].ends_with(c.message)) << events.messages[0];
        EXPECT_EQ(filesBelow(dir / "out"), c.files);
        ASSERT_EQ(done->written.size(), c.written);
        if (c.written) {
            EXPECT_EQ(done->written[0].condition, restool::EntryCondition::DataOutsideFile);
        }
        std::vector<std::string> reasons;
        for (const restool::EntryNotExtracted& entry : done->notWritten) reasons.push_back(entry.reason);
        EXPECT_EQ(reasons, c.notWritten);
    }
}

// A.TXT, then an entry large enough to be written ahead of its turn under
// a temporary name.
Bytes smallThenLarge() {
    return resourceFile({{"A.TXT", bytesOf("abc"), {}, {}, {}}, {"B.BIN", Bytes(300 << 10, 'b'), {}, {}, {}}});
}

// Cancels at the first step, once a later entry's temporary file has been
// written ahead beside the file put in place.
struct CancelWhileWrittenAhead : RecordedEvents {
    fs::path folder;
    std::string placed;  // the file put in place before the first step
    std::string seenAhead;
    bool progress(const restool::ProgressStep& step) override {
        if (step.finished) return true;
        ++steps;
        // A worker writes it while the calling thread waits here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (seenAhead.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& [path, node] : snapshot(folder))
                if (path != placed) seenAhead = path;
            std::this_thread::yield();
        }
        return false;
    }
};

TEST(LibraryExtraction, ACancelLeavesNoHalfWrittenFile) {
    ScratchDir dir;
    // A.BIN fills a batch of its own, so that B.BIN is written ahead on
    // another thread while A.BIN is put in place.
    const Bytes container = resourceFile({{"A.BIN", Bytes(600 << 10, 'a'), {}, {}, {}},
                                          {"B.BIN", Bytes(300 << 10, 'b'), {}, {}, {}},
                                          {"C.TXT", bytesOf("c"), {}, {}, {}}});
    writeFile(dir / "in.res", container);
    CancelWhileWrittenAhead events;
    events.folder = dir / "out";
    events.placed = "A.BIN";
    restool::ExtractionOptions options;
    options.directory = (dir / "out").string();
    options.jobs = 2;
    restool::Result<restool::ExtractionOutcome> done = restool::extract((dir / "in.res").string(), options, events);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.problem().kind, restool::ProblemKind::Cancelled);
    EXPECT_EQ(events.steps, 1);
    EXPECT_NE(events.seenAhead, "") << "no temporary file was written ahead: the case shows nothing";
    // A.BIN was in place before the step that stopped the run; B.BIN's
    // temporary file is gone.
    EXPECT_EQ(filesBelow(dir / "out"), (Tree{{"A.BIN", std::string(600 << 10, 'a')}}));

    // Without a cancel the rest is written, and the file there kept.
    RecordedEvents going;
    restool::Result<restool::ExtractionOutcome> whole = restool::extract((dir / "in.res").string(), options, going);
    ASSERT_TRUE(whole) << whole.problem().text();
    EXPECT_EQ(going.messages,
              std::vector<std::string>{"failed " + (dir / "out/A.BIN").string() + ": exists (--force overwrites it)"});
    EXPECT_EQ(filesBelow(dir / "out"),
              (Tree{{"A.BIN", std::string(600 << 10, 'a')}, {"B.BIN", std::string(300 << 10, 'b')}, {"C.TXT", "c"}}));
}

TEST(LibraryExtraction, ASinkGetsTheEntriesBytes) {
    ScratchDir dir;
    // A name no file could have: a sink takes its bytes all the same.
    writeFile(dir / "in.res", resourceFile({{"SUB/X.BIN", bytesOf("one"), {}, {}, {}},
                                            {"Y.TXT", bytesOf("two"), {}, {}, {}},
                                            {"Z.TXT", bytesOf("three"), {}, {}, {}}}));
    const std::string input = (dir / "in.res").string();
    std::string taken;
    int calls = 0;
    const restool::ByteSink collect = [&](std::span<const std::uint8_t> bytes) -> restool::Result<void> {
        ++calls;
        taken.append(bytes.begin(), bytes.end());
        return {};
    };
    RecordedEvents events;
    restool::ExtractionOptions options;
    options.directory = (dir / "never").string();
    options.names = {"*.txt", "sub/x.bin"};
    restool::Result<restool::ExtractionOutcome> done = restool::extractTo(input, collect, options, events);
    ASSERT_TRUE(done) << done.problem().text();
    EXPECT_EQ(done->status, 0);
    EXPECT_EQ(taken, "onetwothree");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(events.messages, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "never"));

    // A sink that fails takes no more entries, and its problem is told once.
    calls = 0;
    const restool::ByteSink failing = [&](std::span<const std::uint8_t>) -> restool::Result<void> {
        ++calls;
        return restool::Problem{restool::ProblemKind::System, "standard output", "cannot write: gone", 32, "write"};
    };
    restool::Result<restool::ExtractionOutcome> cut = restool::extractTo(input, failing, {}, events);
    ASSERT_TRUE(cut) << cut.problem().text();
    EXPECT_EQ(cut->status, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events.messages, std::vector<std::string>{"failed standard output: cannot write: gone"});
}

// A caller's callback that throws: what it throws stays inside the call.
struct ThrowingEvents : RecordedEvents {
    bool outOfMemory = true;
    void message(restool::Severity severity, std::string_view file, std::string_view reason) override {
        RecordedEvents::message(severity, file, reason);
        if (reason.starts_with("no entry matches")) {
            if (outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("the caller gave up");
        }
    }
};

TEST(LibraryExtraction, NothingThrownLeavesTheCall) {
    ScratchDir dir;
    writeFile(dir / "in.res", smallThenLarge());
    const std::string input = (dir / "in.res").string();
    restool::ExtractionOptions options;
    options.directory = (dir / "out").string();
    options.names = {"B.BIN", "NOPE"};
    struct Case {
        const char* what;
        bool outOfMemory;
        restool::ProblemKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"memory that runs out outside a container", true, restool::ProblemKind::OutOfMemory, "out of memory"},
        {"anything else", false, restool::ProblemKind::System, "the caller gave up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingEvents events;
        events.outOfMemory = c.outOfMemory;
        options.force = true;
        restool::Result<restool::ExtractionOutcome> done = restool::extract(input, options, events);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.problem().kind, c.kind);
        EXPECT_EQ(done.problem().message, c.message);
        EXPECT_EQ(filesBelow(dir / "out"), (Tree{{"B.BIN", std::string(300 << 10, 'b')}}));
    }

    // Inside a container: told as the container's, and the run goes on.
    RecordedEvents events;
    options.names = {};
    options.written = [](const restool::ExtractedFile&) { throw std::bad_alloc(); };
    restool::Result<restool::ExtractionOutcome> done = restool::extract(input, options, events);
    ASSERT_TRUE(done) << done.problem().text();
    EXPECT_EQ(done->status, 2);
    EXPECT_EQ(events.messages, std::vector<std::string>{"unusable " + input + ": out of memory"});
}

}  // namespace

namespace {

// Cuts the container's last byte off once the first entry is in place: the
// file is still mapped whole (the cut is inside its last page, which reads
// as zeros, not as a fault), but it no longer holds the second entry.
struct CutAfterTheFirstEntry : RecordedEvents {
    fs::path container;
    bool cut = false;
    bool progress(const restool::ProgressStep& step) override {
        if (!step.finished && step.done >= 1 && !cut) {
            fs::resize_file(container, fs::file_size(container) - 1);
            cut = true;
        }
        return RecordedEvents::progress(step);
    }
};

}  // namespace

// A file shortened under the call by another program is the Damaged
// problem, with nothing of the entries it no longer holds put in place and
// no temporary file left: the library ends no process (only a program that
// asked for it, as restool does, is stopped there).
TEST(LibraryExtraction, AFileShortenedUnderTheCallIsAProblem) {
    ScratchDir dir;
    writeFile(dir / "in.res",
              resourceFile({{"A.TXT", bytesOf("first"), {}, {}, {}}, {"B.TXT", bytesOf("second"), {}, {}, {}}}));
    CutAfterTheFirstEntry events;
    events.container = dir / "in.res";
    restool::ExtractionOptions options;
    options.directory = (dir / "out").string();
    options.jobs = 1;
    const restool::Result<restool::ExtractionOutcome> done =
        restool::extract((dir / "in.res").string(), options, events);
    ASSERT_TRUE(events.cut);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.problem().kind, restool::ProblemKind::Damaged);
    EXPECT_EQ(done.problem().message, "an input file was shortened while it was read, or a read of it failed");
    EXPECT_EQ(filesBelow(dir / "out"), (Tree{{"A.TXT", "first"}}));
}
