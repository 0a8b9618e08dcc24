// The registry of temporary files (platform/shared/temporary_registry.cpp),
// written once for both systems, on the paths of its creation loop that a
// plain run never takes: the built restool under the fault-injection
// interposer, every file compared afterwards.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <regex>
#include <string>

#include "support/restool_test_support.h"

namespace {

// The number of calls of `kind` in a counts file of the interposer.
std::size_t callsOf(const std::filesystem::path& counts, const std::string& kind) {
    std::ifstream in(counts);
    std::string name;
    std::size_t count = 0;
    while (in >> name >> count)
        if (name == kind) return count;
    return 0;
}

// The files, the random letters of each temporary name `.NAME.XXXXXX` as
// XXXXXX.
Files lettersHidden(const Files& files) {
    Files hidden;
    for (const auto& [name, node] : files)
        hidden.emplace(std::regex_replace(name, std::regex(R"((\.[A-Za-z0-9.]+\.)[A-Za-z0-9]{6}$)"), "$1XXXXXX"), node);
    return hidden;
}

}  // namespace

// Right after a temporary file is created, its lock is taken on a second
// descriptor opened by its name. Where that name is gone already (another
// run took the fresh file for a stale one and removed it), the file is
// given up and made again under fresh letters: the write goes on, and no
// name is said to exist where none did. Every open of an extraction fails
// once here, in turn, as a name that is gone (ENOENT); the run that meets
// the lock's open writes the file and leaves the first temporary as it
// stands (the injected failure removed nothing).
TEST(PlatformTemporaryFiles, AFreshFileLostToAnotherRunIsMadeAgainUnderAnotherName) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    const std::vector<std::string> arguments{"extract", "-d", "out", "in.res", "XYZ.TXT"};
    ScratchDir counting;
    writeFile(counting / "in.res", workedResourceFile());
    RunOptions counted;
    counted.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                           {"FAULT_INJECT_COUNTS", (counting / "counts").string()}};
    ASSERT_EQ(runProgram(RESTOOL_PATH, arguments, counting.path(), counted).status, 0);
    const std::size_t opens = callsOf(counting / "counts", "open");
    ASSERT_GT(opens, 2u);

    const Files remade{{"in.res", text(workedResourceFile())},
                       {"out", TreeNode::directory()},
                       {"out/XYZ.TXT", "xyz"},
                       {"out/.XYZ.TXT.XXXXXX", ""}};
    std::size_t remadeRuns = 0;
    for (std::size_t at = 1; at <= opens; ++at) {
        SCOPED_TRACE("open " + std::to_string(at) + " of " + std::to_string(opens) + " fails");
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        RunOptions faulted;
        faulted.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_KIND", "open"},
                               {"FAULT_INJECT_AT", std::to_string(at)},
                               {"FAULT_INJECT_ERRNO", "ENOENT"}};
        const ProgramResult result = runProgram(RESTOOL_PATH, arguments, dir.path(), faulted);
        EXPECT_EQ(result.err.find("File exists"), std::string::npos) << result.err;
        if (result.status != 0 || lettersHidden(snapshot(dir.path())) != remade) continue;
        EXPECT_EQ(result.out, "out/XYZ.TXT: 3 bytes\n");
        EXPECT_EQ(result.err, "");
        ++remadeRuns;
    }
    EXPECT_EQ(remadeRuns, 1u);
}
