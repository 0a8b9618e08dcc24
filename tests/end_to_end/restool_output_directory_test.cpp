// Where restool's files land and what they may replace: the directory of
// the output is opened once and every file is written relative to it, so a
// directory swapped for a link meanwhile changes nothing; --force replaces
// regular files only; the temporary files of a run that was killed are
// removed by the next run into that directory, and nothing else is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/temporary_names.h"
#include "safe_file_writer.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// The calls of each kind a run makes, through the interposer's counts.
long callsOf(const std::string& counts, const std::string& kind) {
    const std::size_t at = counts.find("\n" + kind + " ");
    return at == std::string::npos ? 0 : std::stol(counts.substr(at + kind.size() + 2));
}

std::string countsOf(const fs::path& dir, const std::vector<std::string>& arguments) {
    ScratchDir counted;
    RunOptions counting;
    counting.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                            {"FAULT_INJECT_COUNTS", (counted / "counts").string()}};
    EXPECT_EQ(runProgram(RESTOOL_PATH, arguments, dir, counting).status, 0);
    std::string counts = text(readFile(counted / "counts"));
    counts.insert(0, 1, '\n');
    return counts;
}

// Every path of `tree` whose file name is a hidden one (a temporary name).
std::vector<std::string> hiddenIn(const Files& tree) {
    std::vector<std::string> found;
    for (const auto& [path, node] : tree)
        if (fs::path(path).filename().string().starts_with(".")) found.push_back(path);
    return found;
}

// --- The directory, opened once -----------------------------------------------

// At every call of the kinds that create, check, link and move a file, the
// output directory `shared/out` and a link to `elsewhere` trade places (as
// another user of a shared directory could make them): no file ever lands
// in `elsewhere`, none is left under a temporary name, and what is written
// is whole, in the directory that was opened. An extract whose -d DIR is
// a link by the time it is opened refuses it; a create, whose OUTPUT is a
// path the system follows, writes where the path leads when it is opened.
TEST(RestoolOutputDirectory, ADirectorySwappedForALinkMeanwhileChangesNothing) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    std::vector<FixtureEntry> entries;
    for (const char* name : {"F0.BIN", "F1.BIN", "F2.BIN", "F3.BIN"})
        entries.push_back(
            plainEntry(name, Bytes(3000 + entries.size(), static_cast<std::uint8_t>('a' + entries.size()))));
    const Bytes container = resourceFile(entries);
    Files extracted;
    for (const FixtureEntry& entry : entries) extracted[entry.name] = text(entry.data);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool followsTheLink;  // the output's directory is a path the system follows
    };
    const Case cases[] = {
        {"extract -d", {"extract", "-q", "-j", "1", "-d", "shared/out", "in.res"}, false},
        {"extract -d, four threads", {"extract", "-q", "-j", "4", "-d", "shared/out", "in.res"}, false},
        {"create", {"create", "-q", "shared/out/new.res", "A.TXT"}, true},
    };
    const auto layOut = [&](const fs::path& dir) {
        fs::create_directories(dir / "shared/out");
        fs::create_directory(dir / "elsewhere");
        fs::create_symlink("../elsewhere", dir / "shared/swap");
        writeFile(dir / "in.res", container);
        writeFile(dir / "A.TXT", bytesOf("a"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files created;  // what create writes, from a run without the swap
        std::string counts;
        {
            ScratchDir clean;
            layOut(clean.path());
            counts = countsOf(clean.path(), c.arguments);
            created = snapshot(clean / "shared/out");
        }
        if (!c.followsTheLink) {
            EXPECT_EQ(created, extracted);
        }
        for (const char* kind : {"open", "stat", "link", "rename", "unlink"}) {
            const long calls = callsOf(counts, kind);
            for (long k = 1; k <= calls; ++k) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(k));
                ScratchDir dir;
                layOut(dir.path());
                RunOptions swapping;
                swapping.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},   {"FAULT_INJECT_KIND", kind},
                                        {"FAULT_INJECT_AT", std::to_string(k)}, {"FAULT_INJECT_ACTION", "exchange"},
                                        {"FAULT_INJECT_PATH", "shared/out"},    {"FAULT_INJECT_PATH2", "shared/swap"}};
                const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), swapping);
                // Swapped or not: the directory first opened is shared/swap
                // once swapped, shared/out otherwise.
                const bool swapped = fs::is_symlink(dir / "shared/out");
                const Files opened = snapshot(dir / (swapped ? "shared/swap" : "shared/out"));
                const Files other = snapshot(dir / "elsewhere");
                if (result.status != 0) {
                    // Only an extract that met the link where it opens -d.
                    ASSERT_FALSE(c.followsTheLink) << result.err;
                    EXPECT_EQ(result.err,
                              "restool: shared/out: cannot open the directory: it is a symbolic link, which is not "
                              "followed\n");
                    EXPECT_EQ(result.status, 1);
                    EXPECT_EQ(opened, Files{});
                    EXPECT_EQ(other, Files{});
                } else if (c.followsTheLink && opened.empty()) {
                    EXPECT_EQ(other, created);  // opened after the swap, through the link
                } else {
                    EXPECT_EQ(result.err, "");
                    EXPECT_EQ(opened, created);
                    EXPECT_EQ(other, Files{});
                }
            }
        }
    }
}

// -d DIR whose last step is a symbolic link is not followed; with a slash
// after it, the link is the path to the directory it names.
TEST(RestoolOutputDirectory, ALinkAsTheOutputDirectoryIsNotFollowed) {
    SKIP_ON_WINDOWS(windows_skip::kSymbolicLinks);
    ScratchDir dir;
    writeFile(dir / "in.res", workedResourceFile());
    fs::create_directory(dir / "real");
    fs::create_symlink("real", dir / "link");
    const ProgramResult refused = runRestool(dir.path(), {"extract", "-d", "link", "in.res"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "restool: link: cannot open the directory: it is a symbolic link, which is not followed\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(snapshot(dir / "real"), Files{});
    const ProgramResult followed = runRestool(dir.path(), {"extract", "-q", "-d", "link/", "in.res"});
    EXPECT_EQ(followed.err, "");
    EXPECT_EQ(followed.status, 0);
    EXPECT_EQ(snapshot(dir / "real").size(), 2u);
}

// --- What --force replaces --------------------------------------------------------

// --force replaces a regular file, or a symbolic link to one; a FIFO, a
// device, a directory, a socket or a link to one of them is refused with
// its kind named: status 2 and nothing written for create and replace,
// the entry's message and status 1 for extract (the others are extracted).
TEST(RestoolOutputDirectory, ForceReplacesOnlyRegularFiles) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
        Files written;  // besides what the fixture lays out
    };
    const Case cases[] = {
        {"create over a FIFO",
         {"create", "--force", "./fifo", "A.TXT"},
         "",
         "restool: ./fifo: is a FIFO (named pipe), not replaced; nothing written\n",
         2,
         {}},
        {"create over a character device",
         {"create", "--force", "null", "A.TXT"},
         "",
         "restool: null: is a character device, not replaced; nothing written\n",
         2,
         {}},
        {"create over a directory",
         {"create", "--force", "folder", "A.TXT"},
         "",
         "restool: folder: is a directory, not replaced; nothing written\n",
         2,
         {}},
        {"create over a link to a FIFO",
         {"create", "--force", "to-fifo", "A.TXT"},
         "",
         "restool: to-fifo: is a symbolic link to a FIFO (named pipe), not replaced; nothing written\n",
         2,
         {}},
        {"create over a link to a device",
         {"create", "--force", "to-null", "A.TXT"},
         "",
         "restool: to-null: is a symbolic link to a character device, not replaced; nothing written\n",
         2,
         {}},
        {"replace -o over a FIFO",
         {"replace", "in.res", "-o", "fifo", "--force", "--add", "A.TXT"},
         "",
         "restool: fifo: is a FIFO (named pipe), not replaced; nothing written\n",
         2,
         {}},
        {"extract over a FIFO",
         {"extract", "--force", "-d", "out", "in.res"},
         "out/ABC.BIN: 30 bytes\n",
         "restool: out/XYZ.TXT: is a FIFO (named pipe), not replaced\n",
         1,
         {{"out/ABC.BIN", "ABCABCABCABCABCABCABCABCABCABC"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "A.TXT", bytesOf("a"));
        fs::create_directories(dir / "folder");
        fs::create_directories(dir / "out");
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
        ASSERT_EQ(mkfifo((dir / "out/XYZ.TXT").c_str(), 0644), 0);
        fs::create_symlink("fifo", dir / "to-fifo");
        fs::create_symlink("/dev/null", dir / "to-null");
        // A device node of its own where one may be made (root); else the
        // case meets /dev/null's kind through a link only.
        const bool device = mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        if (!device && c.arguments[2] == "null") continue;
        const Files before = snapshot(dir.path());
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
        Files expected = before;
        for (const auto& [name, node] : c.written) expected[name] = node;
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// The same on every system: a directory at the name is not replaced, by
// create --force (status 2, nothing written) or extract --force (status 1,
// the other entries extracted).
TEST(RestoolOutputDirectory, ForceDoesNotReplaceADirectory) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"create", "--force", "folder", "A.TXT"}, "restool: folder: is a directory, not replaced; nothing written\n"},
        {{"extract", "-q", "--force", "-d", "out", "in.res"}, "restool: out/XYZ.TXT: is a directory, not replaced\n"},
    };
    for (const auto& [arguments, err] : cases) {
        SCOPED_TRACE(arguments[0]);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "A.TXT", bytesOf("a"));
        fs::create_directories(dir / "folder");
        fs::create_directories(dir / "out/XYZ.TXT");
        Files expected = snapshot(dir.path());
        if (arguments[0] == "extract") expected["out/ABC.BIN"] = "ABCABCABCABCABCABCABCABCABCABC";
        const ProgramResult result = runRestool(dir.path(), arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, arguments[0] == "create" ? 2 : 1);
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// --- Temporary files a killed run left ------------------------------------------

// A temporary name of `name` with valid check letters (as restool makes
// them), and one whose check letters are wrong.
std::string temporaryNameOf(const std::string& name, const char random[3], bool valid) {
    char letters[platform::shared::kTemporaryLetters];
    const unsigned char bytes[3] = {static_cast<unsigned char>(random[0]), static_cast<unsigned char>(random[1]),
                                    static_cast<unsigned char>(random[2])};
    platform::shared::temporaryLetters(std::string_view(name), bytes, letters);
    if (!valid) letters[5] = letters[5] == 'a' ? 'b' : 'a';
    return "." + name + "." + std::string(letters, sizeof letters);
}

// A later create, replace or extract into a directory removes the stale
// temporary files there (of its naming, whose lock nobody holds), each told
// in a note, and leaves hidden files that only look like them.
TEST(RestoolOutputDirectory, StaleTemporariesAreRemovedAndLookAlikesKept) {
    const std::string stale = temporaryNameOf("in.res", "k2Q", true);
    const std::string staleEntry = temporaryNameOf("XYZ.TXT", "z9a", true);
    const std::string lookAlike = temporaryNameOf("in.res", "k2Q", false);
    const Files hidden{{stale, "half"},
                       {lookAlike, "a look-alike"},
                       {".profile.backup", "mine"},
                       {"out/" + staleEntry, "half"},
                       {"out/.XYZ.TXT.abcdef", "mine too"}};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string err;
        std::vector<std::string> removed;
    };
    const Case cases[] = {
        {"replace",
         {"replace", "-q", "in.res", "--add", "A.TXT"},
         "restool: " + stale + ": a temporary file a stopped run left behind; removed\n",
         {stale}},
        {"create",
         {"create", "-q", "new.res", "A.TXT"},
         "restool: " + stale + ": a temporary file a stopped run left behind; removed\n",
         {stale}},
        {"extract",
         {"extract", "-q", "-d", "out", "in.res"},
         "restool: out/" + staleEntry + ": a temporary file a stopped run left behind; removed\n",
         {"out/" + staleEntry}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "A.TXT", bytesOf("a"));
        fs::create_directory(dir / "out");
        for (const auto& [name, node] : hidden) writeFile(dir / name, bytesOf(node.content));
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 0);
        const Files after = snapshot(dir.path());
        for (const auto& [name, node] : hidden) {
            const bool removed = std::find(c.removed.begin(), c.removed.end(), name) != c.removed.end();
            EXPECT_EQ(after.count(name), removed ? 0u : 1u) << name;
        }
    }
}

// A temporary file that a running restool holds (its lock taken since it
// was created; here one of this process) is not stale: another run into
// the same directory leaves it, and so it does a file another program
// holds the same lock on.
TEST(RestoolOutputDirectory, ATemporaryFileInUseIsLeftAlone) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    ScratchDir dir;
    writeFile(dir / "in.res", workedResourceFile());
    writeFile(dir / "A.TXT", bytesOf("a"));
    const TemporaryFile ours(dir / "in.res");
    ASSERT_TRUE(ours.created());
    const std::string theirs = temporaryNameOf("in.res", "Hd1", true);
    writeFile(dir / theirs, bytesOf("being written"));
    const int fd = open((dir / theirs).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const ProgramResult result = runRestool(dir.path(), {"replace", "-q", "in.res", "--add", "A.TXT"});
    close(fd);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const Files after = snapshot(dir.path());
    EXPECT_EQ(after.count(theirs), 1u);
    EXPECT_EQ(after.count(fs::path(ours.path()).filename().string()), 1u);
}

// A kill (SIGKILL, which no handler sees) at every call of a write's
// creating, writing and moving steps: whatever temporary file it leaves is
// removed by the next run into that directory, with a note, and that run
// writes as it would have.
TEST(RestoolOutputDirectory, AKillAtEveryStepLeavesNothingForTheNextRun) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    std::vector<FixtureEntry> entries;
    for (const char* name : {"F0.BIN", "F1.BIN", "F2.BIN"})
        entries.push_back(plainEntry(name, Bytes(300000, static_cast<std::uint8_t>('a' + entries.size()))));
    const Bytes container = resourceFile(entries);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string directory;  // where its files go ("." for the container's)
    };
    const Case cases[] = {
        {"replace", {"replace", "-q", "in.res", "--update", "A.TXT"}, "."},
        {"extract", {"extract", "-q", "-j", "2", "-d", "out", "in.res"}, "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layOut = [&](const fs::path& dir) {
            writeFile(dir / "in.res", container);
            writeFile(dir / "A.TXT", bytesOf("a"));
        };
        Files whole;
        std::string counts;
        {
            ScratchDir clean;
            layOut(clean.path());
            counts = countsOf(clean.path(), c.arguments);
            whole = snapshot(clean.path());
        }
        std::size_t stalesSeen = 0;
        for (const char* kind : {"open", "write", "close", "link", "rename", "fsync"}) {
            const long calls = callsOf(counts, kind);
            for (long k = 1; k <= calls; ++k) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(k));
                ScratchDir dir;
                layOut(dir.path());
                RunOptions killed;
                killed.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                                      {"FAULT_INJECT_KIND", kind},
                                      {"FAULT_INJECT_AT", std::to_string(k)},
                                      {"FAULT_INJECT_ACTION", "signal:KILL"}};
                const ProgramResult first = runProgram(RESTOOL_PATH, c.arguments, dir.path(), killed);
                ASSERT_EQ(first.status, 128 + SIGKILL);
                const std::vector<std::string> left = hiddenIn(snapshot(dir.path()));
                stalesSeen += left.size();
                // The next run, from where the kill left it (an extract
                // again with --force over what is in place).
                std::vector<std::string> again = c.arguments;
                if (c.directory != ".") again.insert(again.begin() + 1, "--force");
                // A replace killed after its move left the container as
                // the next run would make it: that run changes nothing.
                const bool replacedAlready =
                    c.directory == "." && snapshot(dir.path()).at("in.res") == whole.at("in.res");
                const ProgramResult next = runRestool(dir.path(), again);
                std::string notes;
                for (const std::string& path : left)
                    notes += "restool: " + path + ": a temporary file a stopped run left behind; removed\n";
                if (replacedAlready) notes += "restool: in.res: no entry changed; nothing written\n";
                EXPECT_EQ(next.err, notes);
                EXPECT_EQ(next.status, 0);
                // Either way the same files.
                EXPECT_EQ(snapshot(dir.path()), whole);
            }
        }
        EXPECT_GT(stalesSeen, 0u);  // some kill came while a temporary file existed
    }
}

}  // namespace
