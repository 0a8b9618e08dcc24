// What restool's safe writing promises beyond the plain cases, end to end:
// a replaced file keeps its mode, owner, group and links; long names work;
// no temporary survives a failed allocation, a full disk or a file system
// that refuses a call. The writer itself is tested in-process
// (tests/unit/safe_file_writer_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <regex>
#include <thread>

#include "input_file.h"
#include "safe_file_writer.h"
#include "standard_output.h"
#include "support/packer_inputs.h"
#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// create and replace that run out of memory (an address-space limit, as
// `ulimit -v`) say so, naming the file being read or the output, with
// status 2, and leave everything as it was.
TEST(RestoolSafeWriting, OutOfMemoryIsReportedAndWritesNothing) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    struct Case {
        const char* what;
        std::uint64_t kibibytes;  // the limit
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {"reading the file", 40000, {"create", "new.res", "BIG.TXT"}, "restool: BIG.TXT: out of memory\n"},
        {"packing for create",
         200000,
         {"create", "new.res", "BIG.TXT"},
         "restool: new.res: out of memory; nothing written\n"},
        {"packing for replace",
         200000,
         {"replace", "keep.res", "TINY.TXT=BIG.TXT"},
         "restool: keep.res: out of memory; nothing written\n"},
    };
    ScratchDir dir;
    writeFile(dir / "BIG.TXT", packerInput("text", 48 << 20, 1));  // a 48 MiB file
    writeFile(dir / "TINY.TXT", bytesOf("tiny"));
    ASSERT_EQ(runRestool(dir.path(), {"create", "keep.res", "TINY.TXT"}).status, 0);
    const Bytes kept = readFile(dir / "keep.res");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions limited;
        limited.addressSpaceLimit = c.kibibytes * 1024;
        const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), limited);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(readFile(dir / "keep.res"), kept);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    }
}

// Every allocation of a small create made to fail in turn (operator new
// and malloc alike, through the interposer): however far it got, the
// output is absent or whole, no temporary file is left, and a check that
// ran out of memory never passes for data that does not decode.
TEST(RestoolSafeWriting, EachFailedAllocationOfCreateLeavesNothingBehind) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    ScratchDir dir;
    ScratchDir counted;
    const std::string input = text(packerInput("text", 3000, 2));
    writeFile(dir / "A.TXT", bytesOf(input));
    const std::vector<std::string> create = {"create", "new.res", "A.TXT"};
    RunOptions counting;
    counting.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                            {"FAULT_INJECT_COUNTS", (counted / "counts").string()}};
    ASSERT_EQ(runProgram(RESTOOL_PATH, create, dir.path(), counting).status, 0);
    const Files whole = snapshot(dir.path());
    fs::remove(dir / "new.res");
    const std::string counts = text(readFile(counted / "counts"));
    const std::size_t at = counts.find("alloc ");
    ASSERT_NE(at, std::string::npos);
    const long allocations = std::stol(counts.substr(at + 6));
    ASSERT_GT(allocations, 100);
    for (long k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(k);
        RunOptions faulted;
        faulted.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                               {"FAULT_INJECT_KIND", "alloc"},
                               {"FAULT_INJECT_AT", std::to_string(k)}};
        const ProgramResult result = runProgram(RESTOOL_PATH, create, dir.path(), faulted);
        EXPECT_EQ(result.err.find("does not decode"), std::string::npos) << result.err;
        const Files files = snapshot(dir.path());
        if (files.count("new.res") != 0) {
            ASSERT_EQ(files, whole) << result.err;
            fs::remove(dir / "new.res");
        } else {
            ASSERT_NE(result.status, 0);
            ASSERT_EQ(files, (Files{{"A.TXT", input}})) << result.err;
        }
    }
}

// --- Signals -------------------------------------------------------------------

// With SIGXFSZ ignored (trap '' XFSZ), a write past the file-size limit
// fails with EFBIG: reported as any write failure, and the run goes on.
TEST(RestoolSafeWriting, IgnoredFileSizeSignalIsAWriteFailure) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    const Bytes container =
        resourceFile({plainEntry("SMALL", bytesOf("small")), plainEntry("BIG", Bytes(64 * 1024, 'x')),
                      plainEntry("LAST", bytesOf("last"))});
    const std::string noise = text(packerInput("random", 40000, 7));  // does not pack
    struct Case {
        const char* what;
        std::string command;
        std::string out;
        std::string err;
        Files written;
    };
    const Case cases[] = {
        {"extract",
         "extract -d out in.res",
         "out/SMALL: 5 bytes\nout/LAST: 4 bytes\n",
         "restool: out/BIG: cannot write: File too large\n",
         {{"out", TreeNode::directory()}, {"out/SMALL", "small"}, {"out/LAST", "last"}}},
        {"create",
         "create new.res NOISE.BIN",
         "",
         "restool: new.res: cannot write: File too large; nothing written\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        writeFile(dir / "NOISE.BIN", bytesOf(noise));
        // 16 blocks (of 512 or 1024 bytes): room for the small entries only.
        const ProgramResult result = shell(dir.path(), "trap '' XFSZ; ulimit -f 16; exec \"$RESTOOL\" " + c.command);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
        Files expected = c.written;
        expected["in.res"] = text(container);
        expected["NOISE.BIN"] = noise;
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// --- File systems that refuse a call ------------------------------------------

// The random letters of a temporary name `.NAME.XXXXXX`, in file names and
// messages, as XXXXXX.
std::string withoutRandomLetters(std::string text) {
    return std::regex_replace(text, std::regex(R"((\.[A-Za-z0-9.]+\.)[A-Za-z0-9]{6}\b)"), "$1XXXXXX");
}

Files withoutRandomLetters(const Files& files) {
    Files result;
    for (const auto& [name, node] : files) result.emplace(withoutRandomLetters(name), node);
    return result;
}

// One call the file system refuses (through the interposer), and what
// restool makes of it: a file system without hard links gets the rename
// that refuses an existing name; a temporary name that cannot be removed
// is tried again, then reported; a flush that fails is a write that fails,
// and a directory that cannot be flushed is told.
TEST(RestoolSafeWriting, FileSystemCallsThatFail) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fault;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
        Files written;  // besides in.res (which is whatever `written` says) and NEW.TXT
    };
    const std::string fresh = text(workedResourceFile());
    Files created;  // what create new.res NEW.TXT writes, from a clean run
    {
        ScratchDir clean;
        writeFile(clean / "NEW.TXT", bytesOf("new"));
        ASSERT_EQ(runRestool(clean.path(), {"create", "new.res", "NEW.TXT"}).status, 0);
        created["new.res"] = text(readFile(clean / "new.res"));
    }
    const Files extracted{{"out", TreeNode::directory()}, {"out/XYZ.TXT", "xyz"}};
    const std::string fsyncFailed = "restool: new.res: cannot write: Input/output error; nothing written\n";
    const Case cases[] = {
        {"extract where link() is not permitted (FAT)",
         {{"FAULT_INJECT_KIND", "link"}, {"FAULT_INJECT_AT", "1"}, {"FAULT_INJECT_ERRNO", "EPERM"}},
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT: 3 bytes\n",
         "",
         0,
         extracted},
        {"create where link() is not supported",
         {{"FAULT_INJECT_KIND", "link"}, {"FAULT_INJECT_AT", "1"}, {"FAULT_INJECT_ERRNO", "EOPNOTSUPP"}},
         {"create", "-q", "new.res", "NEW.TXT"},
         "",
         "",
         0,
         created},
        {"extract where link() fails otherwise",
         {{"FAULT_INJECT_KIND", "link"}, {"FAULT_INJECT_AT", "1"}, {"FAULT_INJECT_ERRNO", "EIO"}},
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "",
         "restool: out/XYZ.TXT: cannot move into place: Input/output error\n",
         1,
         {{"out", TreeNode::directory()}}},
        {"the temporary name removed at the second try",
         {{"FAULT_INJECT_KIND", "unlink"}, {"FAULT_INJECT_AT", "1"}},
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT: 3 bytes\n",
         "",
         0,
         extracted},
        {"extract: a temporary name that stays is reported",
         {{"FAULT_INJECT_KIND", "unlink"}, {"FAULT_INJECT_AT", "1+"}},
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "",
         "restool: out/XYZ.TXT: written, but its temporary name out/.XYZ.TXT.XXXXXX could not be removed: "
         "Permission denied\n",
         1,
         {{"out", TreeNode::directory()}, {"out/XYZ.TXT", "xyz"}, {"out/.XYZ.TXT.XXXXXX", "xyz"}}},
        {"create: a temporary name that stays is reported",
         {{"FAULT_INJECT_KIND", "unlink"}, {"FAULT_INJECT_AT", "1+"}},
         {"create", "-q", "new.res", "NEW.TXT"},
         "",
         "restool: new.res: written, but its temporary name ./.new.res.XXXXXX could not be removed: "
         "Permission denied\n",
         1,
         {{"new.res", created.at("new.res")}, {".new.res.XXXXXX", created.at("new.res")}}},
        {"create: the file cannot be flushed",
         {{"FAULT_INJECT_KIND", "fsync"}, {"FAULT_INJECT_AT", "1"}},
         {"create", "-q", "new.res", "NEW.TXT"},
         "",
         fsyncFailed,
         1,
         {}},
        {"create --force: the file cannot be flushed",
         {{"FAULT_INJECT_KIND", "fsync"}, {"FAULT_INJECT_AT", "1"}},
         {"create", "-q", "--force", "in.res", "NEW.TXT"},
         "",
         "restool: in.res: cannot write: Input/output error; nothing written\n",
         1,
         {{"in.res", fresh}}},
        {"create: the directory cannot be flushed",
         {{"FAULT_INJECT_KIND", "fsync"}, {"FAULT_INJECT_AT", "2"}},
         {"create", "-q", "new.res", "NEW.TXT"},
         "",
         "restool: new.res: written, but its directory could not be flushed to the disk: Input/output error\n",
         0,
         created},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "NEW.TXT", bytesOf("new"));
        RunOptions faulted;
        faulted.environment = c.fault;
        faulted.environment.push_back({"LD_PRELOAD", FAULT_INJECTION_PATH});
        const ProgramResult result = runProgram(RESTOOL_PATH, c.arguments, dir.path(), faulted);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(withoutRandomLetters(result.err), c.err);
        EXPECT_EQ(result.status, c.status);
        Files expected{{"in.res", fresh}, {"NEW.TXT", "new"}};
        for (const auto& [name, node] : c.written) expected.insert_or_assign(name, node);
        EXPECT_EQ(withoutRandomLetters(snapshot(dir.path())), expected);
    }
}

// create and replace flush the new container and then its directory;
// extract flushes nothing (what it writes can be extracted again).
TEST(RestoolSafeWriting, OnlyCreateAndReplaceFlushToTheDisk) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"create", "new.res", "NEW.TXT"}, "fsync 2"},
        {{"replace", "in.res", "--add", "NEW.TXT"}, "fsync 2"},
        {{"extract", "-q", "-d", "out", "in.res"}, "fsync 0"},
    };
    for (const auto& [arguments, flushes] : cases) {
        SCOPED_TRACE(arguments[0]);
        ScratchDir dir;
        ScratchDir counted;
        writeFile(dir / "in.res", workedResourceFile());
        writeFile(dir / "NEW.TXT", bytesOf("new"));
        RunOptions counting;
        counting.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                                {"FAULT_INJECT_COUNTS", (counted / "counts").string()}};
        ASSERT_EQ(runProgram(RESTOOL_PATH, arguments, dir.path(), counting).status, 0);
        const std::string counts = text(readFile(counted / "counts"));
        EXPECT_NE(counts.find("\n" + flushes + "\n"), std::string::npos) << counts;
    }
}

// --- The file replaced ---------------------------------------------------------

// create --force and replace (in place, or over another file with -o and
// --force) keep the replaced file's mode, and its owner and group where
// this user may set them (root: any).
TEST(RestoolSafeWriting, ReplacedFileKeepsModeOwnerAndGroup) {
    SKIP_ON_WINDOWS("Unix modes, owners and groups; the attributes Windows keeps have a case of their own");
    const std::vector<std::vector<std::string>> commands = {
        {"replace", "-q", "keep.res", "--add", "NEW.TXT"},
        {"create", "-q", "--force", "keep.res", "NEW.TXT"},
        {"replace", "-q", "other.res", "-o", "keep.res", "--force", "--add", "NEW.TXT"},
    };
    const bool root = geteuid() == 0;
    for (const std::vector<std::string>& command : commands) {
        for (const mode_t mode : {0600, 0640, 0444, 0755}) {
            SCOPED_TRACE(command[0] + " " + command[1] + ", mode " + std::to_string(mode));
            ScratchDir dir;
            writeFile(dir / "keep.res", workedResourceFile());
            writeFile(dir / "other.res", workedResourceFile());
            writeFile(dir / "NEW.TXT", bytesOf("new"));
            ASSERT_EQ(chmod((dir / "keep.res").c_str(), mode), 0);
            if (root) {
                ASSERT_EQ(chown((dir / "keep.res").c_str(), 1234, 5678), 0);
            }
            // A read-only container is replaced in place only with --force.
            std::vector<std::string> arguments = command;
            if ((mode & 0200) == 0 && command[2] == "keep.res") arguments.push_back("--force");
            const ProgramResult result = runRestool(dir.path(), arguments);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const struct stat after = statusOf(dir / "keep.res");
            EXPECT_EQ(after.st_mode & 07777, mode);
            if (root) {
                EXPECT_EQ(after.st_uid, 1234u);
                EXPECT_EQ(after.st_gid, 5678u);
            }
            EXPECT_NE(readFile(dir / "keep.res"), workedResourceFile());
            EXPECT_EQ(snapshot(dir.path()).size(), 3u);  // no temporary left
        }
    }
}

// replace through a symbolic link writes the file it names, and the link
// stays; a container with other names (hard links) is replaced under the
// name given only, with a warning that the others keep the old content.
TEST(RestoolSafeWriting, LinksToTheContainer) {
    SKIP_ON_WINDOWS(windows_skip::kSymbolicLinks);
    const Bytes old = workedResourceFile();
    // What the replace writes, as it writes it for a plain file.
    Bytes repacked;
    {
        ScratchDir reference;
        writeFile(reference / "keep.res", old);
        writeFile(reference / "NEW.TXT", bytesOf("new"));
        ASSERT_EQ(runRestool(reference.path(), {"replace", "keep.res", "--add", "NEW.TXT"}).status, 0);
        repacked = readFile(reference / "keep.res");
        ASSERT_NE(repacked, old);
    }
    struct Case {
        const char* what;
        std::string container;
        std::vector<std::string> links;  // symbolic (to real/keep.res from here) or hard
        bool symbolic;
        std::string err;
    };
    const Case cases[] = {
        {"a symbolic link", "link.res", {"link.res"}, true, ""},
        {"a symbolic link to a symbolic link", "outer.res", {"link.res", "outer.res"}, true, ""},
        {"one other name",
         "real/keep.res",
         {"other.res"},
         false,
         "restool: real/keep.res: has 1 other name (a hard link), which keeps the old content\n"},
        {"two other names",
         "real/keep.res",
         {"other.res", "third.res"},
         false,
         "restool: real/keep.res: has 2 other names (hard links), which keep the old content\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "NEW.TXT", bytesOf("new"));
        fs::create_directory(dir / "real");
        writeFile(dir / "real/keep.res", old);
        std::string linkedTo = "real/keep.res";
        for (const std::string& name : c.links) {
            if (c.symbolic) {
                fs::create_symlink(linkedTo, dir / name);
                linkedTo = name;
            } else {
                fs::create_hard_link(dir / "real/keep.res", dir / name);
            }
        }
        Files expected = snapshot(dir.path());
        expected["real/keep.res"] = text(repacked);  // the hard links keep the old bytes
        const ProgramResult result = runRestool(dir.path(), {"replace", "-q", c.container, "--add", "NEW.TXT"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// Any output name the file system takes works: the temporary name beside
// it is cut to fit in 255 bytes.
TEST(RestoolSafeWriting, LongestOutputNames) {
    for (const std::size_t length : {249, 250, 255}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".res";
        ScratchDir dir;
        writeFile(dir / "A.TXT", bytesOf("a"));
        const ProgramResult created = runRestool(dir.path(), {"create", "-q", name, "A.TXT"});
        EXPECT_EQ(created.status, 0);
        EXPECT_EQ(created.err, "");
        writeFile(dir / "B.TXT", bytesOf("b"));
        const ProgramResult replaced = runRestool(dir.path(), {"replace", "-q", name, "--add", "B.TXT"});
        EXPECT_EQ(replaced.status, 0);
        EXPECT_EQ(replaced.err, "");
        const ProgramResult extracted = runRestool(dir.path(), {"extract", "-q", "-d", "out", name});
        EXPECT_EQ(extracted.status, 0);
        EXPECT_EQ(snapshot(dir / "out"), (Files{{"A.TXT", "a"}, {"B.TXT", "b"}}));
        EXPECT_EQ(snapshot(dir.path()).size(), 6u);  // A.TXT, B.TXT, the container, out and its two files
    }
}

}  // namespace
