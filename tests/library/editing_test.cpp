// create and replace through the public API, in process: what create
// writes reads back as its input in every format, a replace leaves the
// entries it does not touch stored exactly as they were, and every problem
// a run can stop on comes back with its kind (and, for a system call, its
// number and the call), nothing written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "allocation_failure.h"
#include "restool/container.h"
#include "restool/editing.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes that pack well, and bytes that do not.
Bytes repetitive(std::size_t size) {
    Bytes bytes(size);
    // The text is eight characters long, so i % 8 goes round it without reaching its terminating
    // zero: byte 9 is index 1, 'e'. Any size works, and the last round may be cut short.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>("restool "[i % 8]);
    return bytes;
}
// The seed is fixed, so two calls with one size give the same bytes. The tests count on this: they
// write noisy(700) and later compare what they read with a fresh noisy(700).
Bytes noisy(std::size_t size) {
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        // Unsigned 32-bit arithmetic wraps round, which is well defined and is what keeps the
        // sequence the same everywhere.
        state = state * 1103515245 + 12345;
        // The top byte is taken because the low bits of such a generator repeat quickly: with an
        // odd factor and an odd addend the lowest bit merely alternates, which would leave a
        // pattern to pack.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Events that keep what they are told, and can say stop at the first
// progress step or make allocations fail from there on.
class KeptEvents : public restool::Events {
public:
    bool stop = false;
    bool failAllocations = false;
    std::vector<std::string> messages;
    // Counts only the steps told before they are finished, so a test can check that its callback
    // was reached at all.
    unsigned steps = 0;

    void message(restool::Severity, std::string_view file, std::string_view reason) override {
        // Once allocations fail, building the strings below would itself throw from inside the
        // callback. Messages after that point are therefore not kept, and a test of that case has
        // to look at the outcome's problem instead.
        if (allocationsFail) return;
        messages.push_back(std::string(file) + ": " + std::string(reason));
    }
    bool progress(const restool::ProgressStep& step) override {
        // A finished step neither counts nor stops the run, even with stop set: stop and
        // failAllocations act at the first step that is still under way.
        if (step.finished) return true;
        ++steps;
        // The switch lives outside this object and stays on after the callback returns. The test
        // that sets failAllocations must clear it as soon as the library call is back.
        if (failAllocations) allocationsFail = true;
        return !stop;
    }
};

restool::Container opened(const fs::path& path) {
    restool::Result<restool::Container> container = restool::Container::open(path.string());
    // An EXPECT and not an ASSERT: the ASSERT macros return without a value, which a function
    // returning a Container cannot do.
    EXPECT_TRUE(container.ok()) << (container.ok() ? "" : container.problem().text());
    return std::move(container).value();
}

// The bytes as they lie in the file, still packed if the entry is, where read(i) gives them
// decoded. An entry at offset 100 with a stored size of 20 gives bytes 100 to 119. The result is a
// copy, and i must be below the number of entries.
Bytes storedBytes(const restool::Container& container, std::size_t i) {
    const restool::Entry& entry = container.entries()[i];
    const std::span<const std::uint8_t> file = container.bytes();
    return Bytes(file.begin() + entry.offset, file.begin() + entry.offset + entry.storedSize);
}

TEST(LibraryCreate, WhatItWritesReadsBackAsItsInputInEveryFormat) {
    struct Case {
        const char* output;
        // Left empty, the format has to follow from the output's name, as for new.res and new.arc.
        // The plain.bin case sets it, and expects a resource file under that name.
        std::optional<restool::Format> format;
        bool storeOnly;
        restool::Format written;
        // The method expected of the first entry, FROM.TXT, which is repetitive enough to pack. It
        // differs by format: Packed in a resource file, Lzss in an archive.
        restool::Method packedAs;
    };
    const Case cases[] = {
        {"new.res", std::nullopt, false, restool::Format::Resource, restool::Method::Packed},
        {"new.arc", std::nullopt, false, restool::Format::Archive, restool::Method::Lzss},
        {"plain.bin", restool::Format::Resource, true, restool::Format::Resource, restool::Method::Stored},
        {"plain.arc", std::nullopt, true, restool::Format::Archive, restool::Method::Stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ScratchDir dir;
        writeFile(dir / "FROM.TXT", repetitive(3000));
        // An entry of no bytes must come back as an entry with its name, not be dropped.
        writeFile(dir / "EMPTY", {});
        restool::CreateOptions options;
        options.output = (dir / c.output).string();
        options.files = {(dir / "FROM.TXT").string(), (dir / "EMPTY").string()};
        // Entries given from memory come after those read from files, whatever their names. The
        // expected list below relies on that order.
        options.entries = {{"NOISE.BIN", noisy(700)}, {"MEMORY.TXT", repetitive(5000)}};
        options.format = c.format;
        options.storeOnly = c.storeOnly;
        restool::Events events;
        restool::Result<restool::EditOutcome> done = restool::create(options, events);
        // ok() says that the call gave an outcome at all, and must hold before done-> is used.
        // Whether the run succeeded is in the outcome's status and problem.
        ASSERT_TRUE(done.ok());
        EXPECT_EQ(done->status, 0);
        EXPECT_FALSE(done->problem) << done->problem->text();
        ASSERT_EQ(done->written.size(), 1u);
        EXPECT_EQ(done->written[0].path, options.output);
        EXPECT_EQ(done->written[0].format, c.written);
        EXPECT_EQ(done->written[0].entries, 4u);
        // The size told is that of the whole file on disk, not the sum of its entries.
        EXPECT_EQ(done->written[0].bytes, fs::file_size(dir / c.output));

        const restool::Container container = opened(dir / c.output);
        EXPECT_EQ(container.format(), c.written);
        const std::vector<std::pair<std::string, Bytes>> expected = {
            {"FROM.TXT", repetitive(3000)}, {"EMPTY", {}}, {"NOISE.BIN", noisy(700)}, {"MEMORY.TXT", repetitive(5000)}};
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(container.entries().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(container.entries()[i].name, expected[i].first);
            restool::Result<Bytes> bytes = container.read(i);
            ASSERT_TRUE(bytes.ok()) << bytes.problem().text();
            EXPECT_EQ(*bytes, expected[i].second) << expected[i].first;
        }
        // The repetitive entries are packed when packing is asked for; the
        // noise is stored as it stands either way.
        EXPECT_EQ(container.entries()[0].method, c.packedAs);
        EXPECT_EQ(container.entries()[2].method, restool::Method::Stored);
    }
}

TEST(LibraryCreate, AVolumeIndexListsItsNamesWithItsEntrySize) {
    ScratchDir dir;
    restool::CreateOptions options;
    options.output = (dir / "vol.cnf").string();
    options.files = {"ONE.RES", "TWO.RES"};  // names only: the files need not exist
    options.entrySize = 12;
    restool::Events events;
    restool::Result<restool::EditOutcome> done = restool::create(options, events);
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(done->status, 0);
    const restool::Container index = opened(dir / "vol.cnf");
    EXPECT_EQ(index.format(), restool::Format::VolumeIndex);
    EXPECT_EQ(index.volumeIndex().entrySize, 12);
    ASSERT_EQ(index.listedFiles().size(), 2u);
    EXPECT_EQ(index.listedFiles()[0].name, "ONE.RES");
    EXPECT_EQ(index.listedFiles()[1].name, "TWO.RES");
}

// The files of a folder, in the order of the container `like` names (the
// format its too), those it does not hold after them by name.
TEST(LibraryCreate, FromAFolderInTheLayoutOfAnother) {
    ScratchDir dir;
    restool::CreateOptions original;
    original.output = (dir / "original.arc").string();
    // Deliberately not in order of name, so that following this layout can be told from sorting.
    // The entries are empty, so any bytes found later must come from the folder.
    original.entries = {{"C.TXT", {}}, {"A.TXT", {}}};
    restool::Events events;
    ASSERT_EQ(restool::create(original, events)->status, 0);
    fs::create_directory(dir / "folder");
    // Each file holds its own name as its text, which shows whether an entry got the bytes of the
    // right file.
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) writeFile(dir / "folder" / name, bytesOf(name));
    restool::CreateOptions options;
    // No format is set and the name ends in .bin, so the archive format expected below is the one
    // taken from original.arc.
    options.output = (dir / "new.bin").string();
    options.fromDirectory = (dir / "folder").string();
    options.like = original.output;
    restool::Result<restool::EditOutcome> done = restool::create(options, events);
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(done->status, 0) << (done->problem ? done->problem->text() : "");
    const restool::Container made = opened(dir / "new.bin");
    EXPECT_EQ(made.format(), restool::Format::Archive);
    std::vector<std::string> names;
    for (const restool::Entry& entry : made.entries()) names.push_back(entry.name);
    // C.TXT and A.TXT keep the order of original.arc; B.TXT and D.TXT, which it does not hold,
    // follow by name.
    EXPECT_EQ(names, (std::vector<std::string>{"C.TXT", "A.TXT", "B.TXT", "D.TXT"}));
    EXPECT_EQ(*made.read(0), bytesOf("C.TXT"));
}

TEST(LibraryCreate, AWholeSetFromAFolderOfFolders) {
    ScratchDir dir;
    fs::create_directories(dir / "set" / "ONE.RES");
    fs::create_directories(dir / "set" / "TWO.RES");
    writeFile(dir / "set" / "ONE.RES" / "A.TXT", repetitive(900));
    writeFile(dir / "set" / "TWO.RES" / "B.BIN", noisy(300));
    writeFile(dir / "set" / "LOOSE.TXT", bytesOf("in no folder"));
    // The output folder is made beforehand and lies outside set, so nothing written there is among
    // the input folders.
    fs::create_directories(dir / "out");
    restool::CreateOptions options;
    options.output = (dir / "out" / "vol.cnf").string();
    options.fromDirectory = (dir / "set").string();
    restool::Events events;
    restool::Result<restool::EditOutcome> done = restool::create(options, events);
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(done->status, 0);
    ASSERT_EQ(done->written.size(), 3u);  // the resource files, then the index
    EXPECT_EQ(done->written[2].format, restool::Format::VolumeIndex);
    // A file that lies in no folder belongs to no resource file. It is reported by its full path
    // and left out, and the status is still 0.
    EXPECT_EQ(done->unmatched, std::vector<std::string>{(dir / "set" / "LOOSE.TXT").string()});
    EXPECT_EQ(*opened(dir / "out" / "ONE.RES").read(0), repetitive(900));
    EXPECT_EQ(*opened(dir / "out" / "TWO.RES").read(0), noisy(300));
    EXPECT_EQ(opened(dir / "out" / "vol.cnf").listedFiles().size(), 2u);
}

TEST(LibraryReplace, OneEntryReplacedLeavesEveryOtherStoredExactly) {
    for (const char* name : {"game.res", "game.arc"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        restool::CreateOptions create;
        create.output = (dir / name).string();
        // The entry to be replaced is the middle one, so there is a neighbour on each side that
        // could be disturbed. The neighbours are also of both sorts, one that packs and one that
        // does not.
        create.entries = {{"A.TXT", repetitive(4000)}, {"B.TXT", repetitive(2000)}, {"C.BIN", noisy(500)}};
        restool::Events events;
        ASSERT_EQ(restool::create(create, events)->status, 0);
        // This container stays open across the replace and is read again afterwards, for the
        // backup and the stored bytes. The test thus also needs its old bytes to outlive the new
        // file put under the same name.
        const restool::Container before = opened(dir / name);

        writeFile(dir / "new.txt", bytesOf("the new bytes of B"));
        restool::ReplaceOptions replace;
        replace.container = (dir / name).string();
        // The form is the entry's name, an equals sign, then the path of the file with the new
        // bytes. The outcome reports the name as the container spells it, B.TXT.
        replace.replacements = {"b.txt=" + (dir / "new.txt").string()};  // any letter case
        replace.backup = true;
        restool::Result<restool::EditOutcome> done = restool::replace(replace, events);
        ASSERT_TRUE(done.ok());
        ASSERT_EQ(done->status, 0);
        ASSERT_EQ(done->written.size(), 1u);
        EXPECT_EQ(done->written[0].replaced, std::vector<std::string>{"B.TXT"});
        EXPECT_EQ(done->written[0].backup, replace.container + "~");
        EXPECT_EQ(readFile(dir / (std::string(name) + "~")), Bytes(before.bytes().begin(), before.bytes().end()));

        const restool::Container after = opened(dir / name);
        ASSERT_EQ(after.entries().size(), 3u);
        EXPECT_EQ(*after.read(1), bytesOf("the new bytes of B"));
        // The entries on either side of the replaced one, which keeps index 1.
        for (const std::size_t i : {0u, 2u}) {
            EXPECT_EQ(after.entries()[i].name, before.entries()[i].name);
            EXPECT_EQ(after.entries()[i].method, before.entries()[i].method);
            // Compares the stored form, each read at its own container's offset, since an entry
            // may move when the one before it changes size. Comparing decoded bytes would not
            // notice an entry that had been packed anew.
            EXPECT_EQ(storedBytes(after, i), storedBytes(before, i)) << after.entries()[i].name;
        }
    }
}

// Through a volume index only the listed file that changes is written: an
// entry replaced where it is, one added to the file `into` names.
TEST(LibraryReplace, ThroughAVolumeIndexOnlyTheListedFileThatChanges) {
    ScratchDir dir;
    fs::create_directories(dir / "set" / "ONE.RES");
    fs::create_directories(dir / "set" / "TWO.RES");
    writeFile(dir / "set" / "ONE.RES" / "A.TXT", repetitive(900));
    writeFile(dir / "set" / "TWO.RES" / "B.TXT", repetitive(600));
    restool::CreateOptions create;
    create.output = (dir / "vol.cnf").string();
    create.fromDirectory = (dir / "set").string();
    restool::Events events;
    ASSERT_EQ(restool::create(create, events)->status, 0);
    // Both files are kept byte for byte, to show after the replace that neither the other listed
    // file nor the index itself has changed.
    const Bytes one = readFile(dir / "ONE.RES");
    const Bytes index = readFile(dir / "vol.cnf");

    writeFile(dir / "B.TXT", bytesOf("new B"));
    writeFile(dir / "C.TXT", bytesOf("added to two"));
    restool::ReplaceOptions replace;
    replace.container = create.output;
    // An update is given as a path alone: the entry it replaces is the one with the file's name,
    // here B.TXT, found in TWO.RES through the index.
    replace.updates = {(dir / "B.TXT").string()};
    replace.additions = {(dir / "C.TXT").string()};
    // C.TXT matches no entry that could show where it goes, so the listed file is named here,
    // again in another letter case than its own.
    replace.into = "two.res";
    restool::Result<restool::EditOutcome> done = restool::replace(replace, events);
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(done->status, 0) << (done->problem ? done->problem->text() : "");
    ASSERT_EQ(done->written.size(), 1u);
    EXPECT_EQ(done->written[0].path, (dir / "TWO.RES").string());
    EXPECT_EQ(done->written[0].replaced, std::vector<std::string>{"B.TXT"});
    EXPECT_EQ(done->written[0].added, std::vector<std::string>{"C.TXT"});
    EXPECT_EQ(readFile(dir / "ONE.RES"), one);
    EXPECT_EQ(readFile(dir / "vol.cnf"), index);
    const restool::Container two = opened(dir / "TWO.RES");
    // The replaced entry keeps its place and the added one goes after it.
    ASSERT_EQ(two.entries().size(), 2u);
    EXPECT_EQ(*two.read(0), bytesOf("new B"));
    EXPECT_EQ(*two.read(1), bytesOf("added to two"));
}

// The problems a run stops on, each with nothing written.
TEST(LibraryEditing, EachProblemComesBackWithItsKindAndNothingWritten) {
    ScratchDir dir;
    writeFile(dir / "A.TXT", repetitive(100));
    // Not a container, and it need not be: the case that uses it is refused because the name is
    // taken.
    writeFile(dir / "old.res", bytesOf("what stands there"));
    writeFile(dir / "garbage.res", bytesOf("not a container at all"));
    fs::create_directory(dir / "folder");
    restool::CreateOptions container;
    container.output = (dir / "c.res").string();
    container.entries = {{"A.TXT", repetitive(100)}};
    restool::Events quiet;
    ASSERT_EQ(restool::create(container, quiet)->status, 0);
    // Puts every name inside dir without checking that it exists, which is what lets the cases ask
    // for a missing file, a folder or no files at all.
    const auto createOf = [&](const std::string& output, std::vector<std::string> files) {
        restool::CreateOptions options;
        options.output = (dir / output).string();
        for (const std::string& file : files) options.files.push_back((dir / file).string());
        return options;
    };
    struct Case {
        const char* what;
        // A function and not a set of options, because the cases call both create and replace.
        std::function<restool::Result<restool::EditOutcome>(restool::Events&)> run;
        restool::ProblemKind kind;
        int status;
        std::string file;     // the problem's, within dir
        // Cases that leave out these last two expect 0 and an empty call, meaning that the library
        // refused the run itself and no system call failed.
        int systemError = 0;  // and its call
        std::string call = {};
    };
    const Case cases[] = {
        {"an existing output without force",
         [&](restool::Events& events) { return restool::create(createOf("old.res", {"A.TXT"}), events); },
         restool::ProblemKind::Exists, 1, "old.res"},
        {"a missing input file",
         [&](restool::Events& events) { return restool::create(createOf("new.res", {"MISSING.TXT"}), events); },
         restool::ProblemKind::NotFound, 2, "MISSING.TXT", ENOENT, "open"},
        {"an input that is a folder",
         [&](restool::Events& events) { return restool::create(createOf("new.res", {"folder"}), events); },
         restool::ProblemKind::System, 2, "folder", EISDIR, "read"},
        {"nothing to put in", [&](restool::Events& events) { return restool::create(createOf("new.res", {}), events); },
         restool::ProblemKind::Invalid, 2, "new.res"},
        {"a container that is none",
         [&](restool::Events& events) {
             restool::ReplaceOptions options;
             options.container = (dir / "garbage.res").string();
             // The replacement file exists, so the container is the only thing this run can stop
             // on.
             options.replacements = {"A.TXT=" + (dir / "A.TXT").string()};
             return restool::replace(options, events);
         },
         restool::ProblemKind::Damaged, 2, "garbage.res"},
        {"options that do not go together",
         [&](restool::Events& events) {
             restool::ReplaceOptions options;
             options.container = (dir / "c.res").string();
             options.into = "ONE.RES";
             // c.res does hold A.TXT, so the removal alone would find its entry: it is the
             // combination with into that is refused.
             options.removals = {"A.TXT"};
             return restool::replace(options, events);
         },
         restool::ProblemKind::Invalid, 2, "c.res"},
    };
    // Taken once for all the cases, which share the directory. Each must leave it exactly like
    // this, so that no case starts from what another left behind.
    const Tree before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptEvents events;
        restool::Result<restool::EditOutcome> done = c.run(events);
        // Even a run that stops on a problem gives an outcome: the problem is inside it, next to
        // the status, and not in the Result.
        ASSERT_TRUE(done.ok());
        EXPECT_EQ(done->status, c.status);
        EXPECT_TRUE(done->written.empty());
        ASSERT_TRUE(done->problem);
        const restool::Problem& problem = *done->problem;
        // Compared by name so that a mismatch prints words instead of enum numbers.
        EXPECT_EQ(problemKindName(problem.kind), std::string(problemKindName(c.kind))) << problem.text();
        EXPECT_EQ(problem.file, (dir / c.file).string());
        EXPECT_EQ(problem.systemError, c.systemError);
        EXPECT_EQ(problem.call, c.call);
        // The problem is the message the caller was told.
        ASSERT_FALSE(events.messages.empty());
        // KeptEvents joins file and reason with a colon and a space, so the problem's text() must
        // read the same way, also for problems that carry a system error.
        EXPECT_EQ(events.messages.front(), problem.text());
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

TEST(LibraryEditing, AnEntryNotThereToRemoveIsNotFound) {
    ScratchDir dir;
    restool::CreateOptions create;
    create.output = (dir / "c.res").string();
    create.entries = {{"A.TXT", repetitive(100)}};
    restool::Events events;
    ASSERT_EQ(restool::create(create, events)->status, 0);
    const Bytes before = readFile(dir / "c.res");
    restool::ReplaceOptions options;
    options.container = create.output;
    options.removals = {"NONE.TXT"};
    restool::Result<restool::EditOutcome> done = restool::replace(options, events);
    // The problem is looked at only when ok() holds, as the second operand is not evaluated
    // otherwise.
    ASSERT_TRUE(done.ok() && done->problem);
    EXPECT_EQ(done->problem->kind, restool::ProblemKind::NotFound) << done->problem->text();
    // The status does not follow from the kind alone: a missing entry gives 1 here, while a
    // missing input file, also NotFound, gives 2 in the test above.
    EXPECT_EQ(done->status, 1);
    EXPECT_EQ(readFile(dir / "c.res"), before);
}

// A replace in place stopped from its progress callback, and one whose
// memory runs out there: the container stays as it was, no temporary file
// is left beside it.
TEST(LibraryEditing, CancelledOrOutOfMemoryLeavesTheOriginalAlone) {
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "out of memory");
        ScratchDir dir;
        restool::CreateOptions create;
        create.output = (dir / "c.res").string();
        create.entries = {{"A.TXT", repetitive(100)}, {"B.TXT", repetitive(200)}};
        restool::Events quiet;
        ASSERT_EQ(restool::create(create, quiet)->status, 0);
        writeFile(dir / "new.txt", repetitive(5000));
        // Taken after new.txt is written, so the only differences it can show are those the
        // replace makes.
        const Tree before = snapshot(dir.path());

        restool::ReplaceOptions options;
        options.container = create.output;
        options.replacements = {"A.TXT=" + (dir / "new.txt").string()};
        KeptEvents events;
        // Exactly one of the two is set in each round, so the kind of problem expected below has a
        // single cause.
        events.stop = cancel;
        events.failAllocations = !cancel;
        restool::Result<restool::EditOutcome> done = restool::replace(options, events);
        // Must come straight after the call, before any check: the checks and the end of the test
        // allocate too, and so would the next round.
        allocationsFail = false;
        // Without a step neither the stop nor the failing allocations would have been set off, and
        // an untouched container would prove nothing.
        EXPECT_GT(events.steps, 0u);
        ASSERT_TRUE(done.ok());
        EXPECT_EQ(done->status, 2);
        EXPECT_TRUE(done->written.empty());
        ASSERT_TRUE(done->problem);
        EXPECT_EQ(done->problem->kind, cancel ? restool::ProblemKind::Cancelled : restool::ProblemKind::OutOfMemory)
            << done->problem->text();
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

}  // namespace
