// restool test and extract on several threads: with -j 4 (and the default,
// one per core) everything a run prints and writes is what -j 1 gives, in
// the same order, on containers of many entries of very different decoding
// times, damaged ones and unusable names among them; files written ahead of
// their turn wait within their bound, and none is left behind by a failure
// or an interruption.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "safe_file_writer.h"
#include "support/packer_inputs.h"
#include "support/restool_test_support.h"

namespace {

// An LZSS block of literals only: N, then a flag byte of eight literals
// before every eight bytes.
Bytes lzssLiterals(const Bytes& data) {
    Bytes block;
    appendU32LE(block, static_cast<std::uint32_t>(data.size()));
    for (std::size_t at = 0; at < data.size(); at += 8) {
        block.push_back(0xFF);
        block.insert(block.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 8, data.size())));
    }
    return block;
}

// A packed block of `length` literal bytes followed by a long run of copies.
Bytes packedBlock(std::size_t literalLength, std::size_t copies, unsigned seed) {
    const std::uint32_t length = static_cast<std::uint32_t>(literalLength + copies * 256);
    PackedBlockBuilder builder(length);
    builder.literals(packerInput("random", literalLength, seed));
    for (std::size_t i = 0; i < copies; ++i) builder.copy(static_cast<std::uint32_t>(literalLength), 256);
    return builder.build();
}

// 48 entries: big ones (slow to decode) before runs of small ones, good and
// damaged mixed, so that workers finish out of entry order.
Bytes manyEntryResourceFile() {
    const Bytes badChecksum = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    std::vector<FixtureEntry> entries;
    for (unsigned i = 0; i < 48; ++i) {
        const std::string name = numberedName("E", i, ".BIN");
        switch (i % 8) {
        case 0: {
            const Bytes block = packedBlock(4000, 400 + 50 * i, i);
            entries.push_back({name, block, std::nullopt, 4000 + (400 + 50 * i) * 256, std::nullopt});
            break;
        }
        case 1: entries.push_back(plainEntry(name, packerInput("random", 10 + i, i))); break;
        case 2: entries.push_back({name, badChecksum, std::nullopt, 30, std::nullopt}); break;
        case 3: entries.push_back({name, workedExamplePackedBlock(), std::nullopt, 30, std::nullopt}); break;
        case 4:
            entries.push_back(
                plainEntry(i == 12 ? numberedName("SUB/E", i, ".BIN") : name, packerInput("random", 3 * i, i)));
            break;
        case 5: entries.push_back({name, workedExamplePackedBlock(), std::nullopt, 0x7FFFFFFF, std::nullopt}); break;
        case 6: entries.push_back(plainEntry(name, packerInput("random", 200000, i))); break;
        default: entries.push_back({name, bytesOf("xy"), 5000000, std::nullopt, std::nullopt}); break;
        }
    }
    return resourceFile(entries);
}

Bytes manyEntryArchive() {
    std::vector<ArchiveFixtureEntry> entries;
    for (unsigned i = 0; i < 40; ++i) {
        const std::string name = numberedName("A", i, ".DAT");
        switch (i % 5) {
        case 0: entries.emplace_back(name, lzssLiterals(packerInput("random", 300000 - 5000 * i, i)), true); break;
        case 1: entries.emplace_back(name, lzssWorkedExampleBlock(), true); break;
        case 2: entries.emplace_back(name, hex("0C 00 00 00 07 41 42 43 EE F3"), true); break;
        case 3: entries.emplace_back(i == 8 ? ".." : name, packerInput("random", i, i)); break;
        default: entries.emplace_back(name, hex("FF FF FF FF FF 41 42 43 44 45 46 47 48"), true); break;
        }
    }
    return archiveFile(entries);
}

struct JobsCase {
    const char* what;
    std::vector<std::string> arguments;  // -j is added in front of the file names
    int status;
    Files more = {};  // files laid out beside the containers, in directories of their own
};

TEST(RestoolJobs, SameOutputsAndFilesOnAnyNumberOfThreads) {
    const Files inputs{{"in.res", text(manyEntryResourceFile())}, {"in.arc", text(manyEntryArchive())}};
    const JobsCase cases[] = {
        {"test, table", {"test", "in.res", "in.arc"}, 1},
        {"test, JSON, with an unreadable file between", {"test", "--json", "in.arc", "nothing", "in.res"}, 2},
        {"extract a resource file", {"extract", "-d", "out", "in.res"}, 1},
        {"extract an archive, quiet", {"extract", "-q", "-d", "out", "in.arc"}, 1},
        {"extract selected entries", {"extract", "-d", "out", "in.res", "e1?.bin", "E40.BIN", "NOPE"}, 1},
        {"extract to standard output", {"extract", "--stdout", "in.arc"}, 1},
        // The file of E16.BIN (304 KiB) is written ahead of its turn and
        // may not replace the directory of that name: its temporary goes,
        // the rest go on.
        {"extract over a directory in the middle",
         {"extract", "--force", "-d", "out", "in.res"},
         1,
         {{"out/E16.BIN/KEEP", "kept"}}},
    };
    for (const JobsCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, ProgramResult>> runs;
        std::vector<std::pair<std::string, Files>> trees;
        for (const std::vector<std::string>& jobs :
             {std::vector<std::string>{"-j", "1"}, {"-j", "4"}, {"--jobs=3"}, {}}) {
            ScratchDir dir;
            writeTree(dir.path(), inputs);
            for (const auto& [name, node] : c.more) {
                std::filesystem::create_directories((dir / name).parent_path());
                writeFile(dir / name, Bytes(node.content.begin(), node.content.end()));
            }
            std::vector<std::string> arguments{c.arguments.front()};
            arguments.insert(arguments.end(), jobs.begin(), jobs.end());
            arguments.insert(arguments.end(), c.arguments.begin() + 1, c.arguments.end());
            const std::string label = jobs.empty() ? "default" : jobs.back();
            runs.emplace_back(label, runRestool(dir.path(), arguments));
            trees.emplace_back(label, snapshot(dir.path()));
        }
        const ProgramResult& serial = runs.front().second;
        EXPECT_EQ(serial.status, c.status);
        EXPECT_NE(serial.err, "");  // every case has damaged entries to report
        if (!c.more.empty()) {
            EXPECT_NE(serial.err.find("restool: out/E16.BIN: is a directory, not replaced\n"), std::string::npos)
                << serial.err;
        }
        for (const auto& [label, tree] : trees) EXPECT_EQ(temporariesIn(tree), std::vector<std::string>{}) << label;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            SCOPED_TRACE("jobs " + runs[i].first);
            EXPECT_EQ(runs[i].second.out, serial.out);
            EXPECT_EQ(runs[i].second.err, serial.err);
            EXPECT_EQ(runs[i].second.status, serial.status);
            EXPECT_EQ(trees[i].second, trees.front().second);
        }
    }
}

// Under limits the files and the status are those of -j 1 as well: with
// descriptors for one temporary file at a time (ulimit -n), or one open that
// fails for want of them, the workers' files are written again alone; a
// disk full from one entry on (its file cannot be given its name: moves
// are made in entry order) stops the run at that entry, with one message
// and no temporary left.
TEST(RestoolJobs, SameFilesAndStatusUnderLimits) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    std::vector<FixtureEntry> entries;
    Files all{{"out", TreeNode::directory()}};
    for (unsigned i = 0; i < 8; ++i) {
        // Each large enough to be written ahead of its turn.
        const Bytes data(300000, static_cast<std::uint8_t>('A' + i));
        entries.push_back(plainEntry(numberedName("F", i, ".BIN"), data));
        all[numberedName("out/F", i, ".BIN")] = text(data);
    }
    const Bytes container = resourceFile(entries);
    Files firstThree{{"out", TreeNode::directory()}};
    for (unsigned i = 0; i < 3; ++i)
        firstThree[numberedName("out/F", i, ".BIN")] = all[numberedName("out/F", i, ".BIN")];
    const std::string preload = "LD_PRELOAD='" FAULT_INJECTION_PATH "' ";
    struct Limit {
        const char* what;
        std::string before;  // the shell's words before restool
        std::string err;
        int status;
        Files written;
    };
    const Limit limits[] = {
        // The limit lets only the three lowest free descriptors be opened
        // (those the run inherits above them stay open, and count for
        // nothing): the output folder's, one temporary file's and its
        // lock's.
        {"descriptors for one temporary file at a time",
         "free=3; while [ -e /proc/$$/fd/$free ]; do free=$((free + 1)); done; ulimit -n $((free + 3)); ", "", 0, all},
        {"one open refused for want of descriptors",
         preload + "FAULT_INJECT_KIND=open FAULT_INJECT_AT=3 FAULT_INJECT_ERRNO=EMFILE ", "", 0, all},
        {"a disk full from the fourth file on",
         preload + "FAULT_INJECT_KIND=link FAULT_INJECT_AT=4+ FAULT_INJECT_ERRNO=ENOSPC ",
         "restool: out/F3.BIN: cannot move into place: No space left on device; nothing more is extracted\n", 1,
         firstThree},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.what);
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            ScratchDir dir;
            writeFile(dir / "in.res", container);
            const ProgramResult result =
                shell(dir.path(), limit.before + "exec \"$RESTOOL\" extract -q -j " + jobs + " -d out in.res");
            EXPECT_EQ(result.err, limit.err);
            EXPECT_EQ(result.status, limit.status);
            Files expected = limit.written;
            expected["in.res"] = text(container);
            const Files written = snapshot(dir.path());
            EXPECT_TRUE(written == expected) << "written: " << written.size() << " files, expected " << expected.size()
                                             << "; temporaries: " << temporariesIn(written).size();
        }
    }
}

// A container of large entries, each split among the decoding threads'
// turns: every byte comes out where it belongs for any number of threads.
TEST(RestoolJobs, LargeEntriesComeOutWholeOnAnyNumberOfThreads) {
    std::vector<FixtureEntry> entries;
    Files expected;
    for (unsigned i = 0; i < 3; ++i) {
        const std::string name = numberedName("BIG", i, "");
        const Bytes data = packerInput("random", 6 * 1024 * 1024 + 1000 * i, 100 + i);
        entries.push_back(plainEntry(name, data));
        expected["out/" + name] = text(data);
    }
    const Bytes container = resourceFile(entries);
    expected["out"] = TreeNode::directory();
    expected["in.res"] = text(container);
    for (const char* jobs : {"1", "3", "4"}) {
        SCOPED_TRACE(jobs);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        const ProgramResult result = runRestool(dir.path(), {"extract", "-q", "-j", jobs, "-d", "out", "in.res"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(snapshot(dir.path()) == expected);  // no dump of 18 MiB on a failure
    }
}

// SIGINT while files wait under their temporary names for their turn (the
// thread that moves them is held up writing its first line to a full pipe)
// removes every one of them: what is left is whole files, each what its
// entry holds, and no temporary.
TEST(RestoolJobs, InterruptionRemovesTheFilesWaitingForTheirTurn) {
    SKIP_ON_WINDOWS(
        "SIGINT while the main thread is held on a full pipe, with inotify counting the temporary files: signals, pipe "
        "sizes and inotify are POSIX (the console control handler is checked by hand, docs/windows.md)");
    ScratchDir dir;
    const Bytes data(256 * 1024, 'x');  // large enough to be written ahead
    std::vector<FixtureEntry> entries;
    for (unsigned i = 0; i < 12; ++i) entries.push_back(plainEntry(numberedName("E", i, ""), data));
    writeFile(dir / "in.res", resourceFile(entries));
    std::filesystem::create_directory(dir / "out");
    // Every temporary file written and closed is seen here.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (dir / "out").c_str(), IN_CLOSE_WRITE), 0);
    // A pipe of 4096 bytes with room for one byte: the first line blocks,
    // so one file at most goes in place before the interruption.
    int lines[2];
    ASSERT_EQ(pipe2(lines, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(lines[1], F_SETPIPE_SZ, 4096), 4096);
    const std::string filler(4095, '.');
    ASSERT_EQ(write(lines[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(lines[1], STDOUT_FILENO);
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        execl(RESTOOL_PATH, RESTOOL_PATH, "extract", "-j", "4", "-d", "out", "in.res", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(lines[1]);
    // Once 8 temporary files more than that are closed, at least 8 wait.
    const std::size_t waitingAtLeast = 8;
    std::size_t closed = 0;
    alignas(inotify_event) char events[65536];
    while (closed < 1 + waitingAtLeast) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 20000) != 1) break;  // only when files are not written ahead
        const ssize_t got = read(watch, events, sizeof events);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && event->name[0] == '.') ++closed;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    EXPECT_GE(closed, 1 + waitingAtLeast) << "the files were not written ahead of their turn";
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    close(lines[0]);
    close(watch);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    const Files left = snapshot(dir / "out");
    EXPECT_EQ(temporariesIn(left), std::vector<std::string>{});
    EXPECT_LE(left.size(), 1u);
    for (const auto& [name, node] : left) EXPECT_TRUE(node == TreeNode(text(data))) << name;
}

TEST(RestoolJobs, ZeroOrNoThreadsIsAUsageError) {
    ScratchDir dir;
    writeFile(dir / "in.res", workedResourceFile());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"test", "-j", "0", "in.res"}, {"extract", "-j", "many", "in.res"}}) {
        const ProgramResult result = runRestool(dir.path(), arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("restool: -j: "), std::string::npos) << result.err;
    }
}

}  // namespace
