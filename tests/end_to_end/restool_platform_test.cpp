// What restool gets from the platform layer, end to end: files created
// with the mode the umask gives, however many threads decode meanwhile;
// the system's own reason for an input that cannot be opened or read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The mode of a new file is 0666 less the umask, for every file of an
// extraction on four threads and for a new container: no thread ever sees
// the umask changed by another.
TEST(RestoolPlatform, NewFilesTakeTheUmask) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 24; ++i) {
        std::string name(1, 'E');  // built up in place: g++ 12 warns wrongly on a concatenation
        name += std::to_string(i);
        entries.push_back(plainEntry(name, Bytes(1000 * i, 'x')));
    }
    const Bytes container = resourceFile(entries);
    const std::pair<const char*, unsigned> masks[] = {{"027", 0640}, {"077", 0600}, {"002", 0664}};
    for (const auto& [mask, mode] : masks) {
        SCOPED_TRACE(mask);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        std::string setMask = "umask ";
        setMask += mask;
        const ProgramResult extracted =
            shell(dir.path(), setMask + "; exec \"$RESTOOL\" extract -q -j 4 -d out in.res");
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        const ProgramResult created = shell(dir.path(), setMask + "; exec \"$RESTOOL\" create new.res in.res");
        ASSERT_EQ(created.status, 0) << created.err;
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out")) {
            EXPECT_EQ(modeOf(entry.path()), mode) << entry.path();
            ++files;
        }
        EXPECT_EQ(files, entries.size());
        EXPECT_EQ(modeOf(dir / "new.res"), mode);
    }
}

// A failed open or read is reported with the reason of the call that
// failed (here one no other call gives), for a file and for standard input.
TEST(RestoolPlatform, AnInputThatCannotBeReadGivesTheFailingCallsReason) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    struct Case {
        const char* what;
        const char* kind;  // of the call made to fail, the first of its kind
        std::vector<std::string> arguments;
        bool fromStandardInput;
        std::string err;
    };
    const Case cases[] = {
        {"a file that cannot be opened",
         "open",
         {"list", "in.res"},
         false,
         "restool: in.res: cannot open: Stale file handle\n"},
        {"an empty file (read, not mapped)",
         "pread",
         {"list", "empty.res"},
         false,
         "restool: empty.res: cannot read: Stale file handle\n"},
        {"standard input", "read", {"list", "-"}, true, "restool: -: cannot read: Stale file handle\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "empty.res", {});
        RunOptions options;
        options.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_KIND", c.kind},
                               {"FAULT_INJECT_AT", "1"},
                               {"FAULT_INJECT_ERRNO", "ESTALE"}};
        if (c.fromStandardInput) options.standardInput = workedResourceFile();
        const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 2);
    }
}

}  // namespace
