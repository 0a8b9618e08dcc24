// restool out of memory: wherever an allocation fails (the option parser,
// reading a container, decoding, the tables, the JSON document), the run
// ends with "out of memory" and a status, never with an abort.
#include <gtest/gtest.h>

#include <sstream>

#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

unsigned allocationCount(const fs::path& countsFile) {
    std::istringstream in(text(readFile(countsFile)));
    std::string kind;
    unsigned count = 0;
    while (in >> kind >> count)
        if (kind == "alloc") return count;
    return 0;
}

// Every allocation from the k-th on fails (memory that stays exhausted):
// the run ends with a status and only messages that say memory ran out,
// and leaves no temporary file; or, when the failures came too late to
// matter, it ends exactly as the clean run did. The option parser's setup
// makes most of a run's allocations: every fourth k there, and every k of
// the last 150 (reading, decoding, the table or document, the files
// written).
TEST(RestoolMemory, EveryFailedAllocationEndsTheRunWithAMessage) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposing library cannot load under ASan";
    const Files inputs{{"in.res", text(workedResourceFile())}, {"in.arc", text(workedArchive())}};
    const std::vector<std::vector<std::string>> commands = {
        {"list", "in.res", "in.arc"},
        {"test", "--json", "-j", "1", "in.arc", "in.res"},
        {"extract", "-j", "1", "-d", "out", "in.res"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        ScratchDir counting;
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_COUNTS", (counting / "counts").string()}};
        ScratchDir cleanDir;
        writeTree(cleanDir.path(), inputs);
        const ProgramResult clean = runProgram(RESTOOL_PATH, command, cleanDir.path(), options);
        ASSERT_EQ(clean.status, 0) << clean.err;
        const Files cleanFiles = snapshot(cleanDir.path());
        const unsigned count = allocationCount(counting / "counts");
        ASSERT_GT(count, 100u);
        options.environment.pop_back();
        options.environment.push_back({"FAULT_INJECT_KIND", "alloc"});
        for (unsigned k = 1; k <= count + 1; k += k + 150 < count ? 4 : 1) {
            SCOPED_TRACE("allocations fail from " + std::to_string(k) + " on");
            ScratchDir dir;
            writeTree(dir.path(), inputs);
            RunOptions faulted = options;
            faulted.environment.push_back({"FAULT_INJECT_AT", std::to_string(k) + "+"});
            const ProgramResult result = runProgram(RESTOOL_PATH, command, dir.path(), faulted);
            EXPECT_EQ(result.signal, 0);
            if (result.status == 0) {
                EXPECT_EQ(result.out, clean.out);
                EXPECT_EQ(result.err, clean.err);
                EXPECT_EQ(snapshot(dir.path()), cleanFiles);
            } else {
                EXPECT_TRUE(result.status == 1 || result.status == 2) << result.status;
                for (const auto& [path, node] : snapshot(dir.path()))
                    EXPECT_NE(fs::path(path).filename().string().front(), '.') << "temporary left: " << path;
                EXPECT_NE(result.err, "");
                std::istringstream lines(result.err);
                for (std::string line; std::getline(lines, line);) {
                    const bool saysSo = line.find("out of memory") != std::string::npos ||
                                        line.find("Cannot allocate memory") != std::string::npos;
                    EXPECT_TRUE(saysSo) << line;
                }
            }
            if (HasFailure()) return;  // one broken run is enough to read
        }
    }
}

// A container on a pipe larger than the memory the process may have: the
// message names it.
TEST(RestoolMemory, AContainerTooLargeForMemoryIsNamed) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "ASan cannot run under an address-space limit";
    // A stream is read as far as its table says: here one stored entry of
    // 400000000 bytes.
    ScratchDir dir;
    Bytes head = resourceFile({plainEntry("A", {})});
    for (const std::size_t at : {std::size_t{18}, std::size_t{22}})
        for (int i = 0; i < 4; ++i) head[at + i] = static_cast<std::uint8_t>(400000000u >> (24 - 8 * i));
    writeFile(dir / "head.res", head);
    const ProgramResult result =
        shell(dir.path(), "cat head.res /dev/zero | (ulimit -v 200000; exec \"$RESTOOL\" list -)");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "restool: -: out of memory\n");
    EXPECT_EQ(result.status, 2);
}

}  // namespace
