// The signals of a whole restool run: a closed pipe on standard output is
// a failed write (SIGPIPE ignored at start or not), SIGQUIT at each write
// removes every temporary file and a SIGPIPE from elsewhere is ignored,
// and an input shortened under writes on four threads is told once. The
// handlers themselves are tested in-process (tests/unit/signal_handling_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "input_file.h"
#include "safe_file_writer.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

// --- Signals of a whole run --------------------------------------------------------

namespace {

// A resource file of `count` entries of 300 KiB each, large enough to be
// written ahead of their turn on the workers.
Bytes largeEntries(unsigned count) {
    std::vector<FixtureEntry> entries;
    for (unsigned i = 0; i < count; ++i) {
        std::string name = "F00.BIN";
        name[1] = static_cast<char>('0' + i / 10);
        name[2] = static_cast<char>('0' + i % 10);
        entries.push_back(plainEntry(name, Bytes(300 * 1024, static_cast<std::uint8_t>('a' + i))));
    }
    return resourceFile(entries);
}

// Every hidden name (a temporary file) below `dir`.
std::vector<std::string> temporariesBelow(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& [path, node] : snapshot(dir))
        if (fs::path(path).filename().string().starts_with(".")) found.push_back(path);
    return found;
}

// A shell line that runs restool with standard output a pipe nobody reads
// any more: the FIFO's only reader is closed before restool starts.
std::string withStandardOutputABrokenPipe(const std::string& command) {
    return "mkfifo pipe; exec 3<>pipe; exec 4>pipe; exec 3<&-; rm pipe; " + command + " >&4";
}

// A closed pipe on standard output is a write that fails: told once as
// "standard output: cannot write", status 1, and the run goes on and ends
// as any other (its files whole, no temporary left). With SIGPIPE ignored
// from the start it is the same.
TEST(RestoolSignals, ABrokenPipeOnStandardOutputIsAWriteFailure) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    const Bytes container = largeEntries(12);
    Files extracted{{"out", TreeNode::directory()}};
    for (unsigned i = 0; i < 12; ++i) {
        std::string name = "out/F00.BIN";
        name[5] = static_cast<char>('0' + i / 10);
        name[6] = static_cast<char>('0' + i % 10);
        extracted[name] = std::string(300 * 1024, static_cast<char>('a' + i));
    }
    struct Case {
        const char* what;
        std::string command;
        Files written;
    };
    const Case cases[] = {
        {"extract", "\"$RESTOOL\" extract -j 2 -d out in.res", extracted},
        {"extract, SIGPIPE ignored at start", "trap '' PIPE; \"$RESTOOL\" extract -j 2 -d out in.res", extracted},
        {"extract --stdout", "\"$RESTOOL\" extract --stdout in.res F01.BIN F02.BIN", {}},
        {"list", "\"$RESTOOL\" list in.res", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        const ProgramResult result = shell(dir.path(), withStandardOutputABrokenPipe(c.command));
        EXPECT_EQ(result.err, "restool: standard output: cannot write: Broken pipe\n");
        EXPECT_EQ(result.status, 1);
        Files expected = c.written;
        expected["in.res"] = text(container);
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// A signal at each of the first writes of an extract on two threads, while
// files wait under their temporary names: SIGQUIT removes every temporary
// file and then ends the process as it would have; a SIGPIPE that does not
// come from standard output is ignored, and the run ends as it would have.
TEST(RestoolSignals, QuitRemovesTheTemporariesAndPipeIsIgnored) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    const Bytes container = largeEntries(8);
    for (const auto& [signal, status] : {std::pair{"QUIT", 128 + SIGQUIT}, std::pair{"PIPE", 0}}) {
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(std::string(signal) + " at write " + std::to_string(k));
            ScratchDir dir;
            writeFile(dir / "in.res", container);
            const ProgramResult result =
                shell(dir.path(), "ulimit -c 0; exec env LD_PRELOAD='" + std::string(FAULT_INJECTION_PATH) +
                                      "' FAULT_INJECT_KIND=write FAULT_INJECT_AT=" + std::to_string(k) +
                                      " FAULT_INJECT_ACTION=signal:" + signal +
                                      " \"$RESTOOL\" extract -q -j 2 -d out in.res");
            EXPECT_EQ(result.status, status) << result.err;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(temporariesBelow(dir.path()), std::vector<std::string>{});
            if (status == 0) {
                EXPECT_EQ(snapshot(dir / "out").size(), 8u);
            }
        }
    }
}

// The input shortened while entries are written on four threads (at each
// of the first writes): one message says so, status 2, and no temporary
// file is left; no other thread tells a write the end cut short.
TEST(RestoolSignals, AnInputShortenedUnderAWriteIsToldOnce) {
    SKIP_ON_WINDOWS(windows_skip::kPosixSignalsAndFiles);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    const Bytes container = largeEntries(12);
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("at write " + std::to_string(k));
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        RunOptions shortening;
        shortening.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                                  {"FAULT_INJECT_KIND", "write"},
                                  {"FAULT_INJECT_AT", std::to_string(k)},
                                  {"FAULT_INJECT_ACTION", "truncate:100"},
                                  {"FAULT_INJECT_PATH", "in.res"}};
        const ProgramResult result =
            runProgram(RESTOOL_PATH, {"extract", "-q", "-j", "4", "-d", "out", "in.res"}, dir.path(), shortening);
        EXPECT_EQ(result.err, "restool: an input file was shortened while it was read, or a read of it failed\n");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(temporariesBelow(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
