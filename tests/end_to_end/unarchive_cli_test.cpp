// unarchive end to end: the built program run in a fresh scratch directory,
// which is its working directory and so receives the extracted files, with
// its standard output, standard error, exit status and every file compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_fixtures.h"
#include "support/program_run.h"
#include "support/windows_skip.h"

namespace fs = std::filesystem;

namespace {

using Files = Tree;

const std::string kUsage = "Usage: " + programNameSeenBy(UNARCHIVE_PATH) +
                           " <file>\n\n"
                           "The files will be extracted into the current directory.\n";
const std::string kUnexpectedEof = "ERROR: Unexpected EOF!\n";
const std::string kCannotCreate = "ERROR: Couldn't write file!\n";
const std::string kCannotWrite = "ERROR: Couldn't write!\n";
const std::string kOutOfMemory = "unarchive: out of memory\n";

std::string extracting(const std::string& name) { return "Extracting \"" + name + "\"\n"; }

Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

struct Expected {
    std::string out;
    std::string err;
    int status = 0;
    Files files;  // everything in the working directory besides the archive itself
};

using Prepare = std::function<void(const fs::path& dir)>;

ProgramResult run(const fs::path& dir, const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return runProgram(UNARCHIVE_PATH, arguments, dir, options);
}

// Files may grow to this many bytes in a run under the file-size limit, in
// which SIGXFSZ is ignored (as under `trap '' XFSZ`): every write past it
// fails with EFBIG, as on a full disk, and the first bytes stay.
constexpr std::size_t kFileSizeLimit = 512;

// Writes `archive` as in.arc into a fresh directory that `prepare` may add
// to, runs the program there on in.arc (under the file-size limit, when
// asked) and compares everything.
void expectRun(const Bytes& archive, const Expected& expected, const Prepare& prepare = {},
               const RunOptions& options = {}, bool underFileSizeLimit = false) {
    ScratchDir dir;
    writeFile(dir / "in.arc", archive);
    if (prepare) prepare(dir.path());
    const ProgramResult result =
        underFileSizeLimit
            ? runProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" in.arc", UNARCHIVE_PATH}, dir.path(),
                         options)
            : run(dir.path(), {"in.arc"}, options);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(result.status, expected.status);
    Files files = expected.files;
    files["in.arc"] = text(archive);
    EXPECT_EQ(snapshot(dir.path()), files);
}

const Expected kWorkedExampleRun = {
    extracting("A.TXT") + extracting("B.TXT"), "", 0, {{"A.TXT", "xyz"}, {"B.TXT", "ABCABCABC"}}};

TEST(UnarchiveCommandLine, HelpAndNoArgumentPrintUsage) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {}, {"-h"}, {"--help"}, {"-h", "in.arc"}, {"--help", "-h"}};
    for (const auto& arguments : argumentLists) {
        SCOPED_TRACE(arguments.empty() ? "no argument" : arguments[0]);
        ScratchDir dir;
        const ProgramResult result = run(dir.path(), arguments);
        EXPECT_EQ(result.out, kUsage);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 255);
        EXPECT_TRUE(snapshot(dir.path()).empty());
    }
}

TEST(UnarchiveCommandLine, OtherArgumentsAreArchiveNames) {
    const char* names[] = {"-H", "--HELP", "-help", "--h", "-", "missing.arc"};
    for (const std::string name : names) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        ProgramResult result = run(dir.path(), {name});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ERROR: Couldn't open file \"" + name + "\"!\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(snapshot(dir.path()).empty());

        // The same name, now an archive that exists, is extracted.
        const Bytes archive = archiveFile(archiveWorkedExampleEntries());
        writeFile(dir / name, archive);
        result = run(dir.path(), {name});
        EXPECT_EQ(result.out, kWorkedExampleRun.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        Files files = kWorkedExampleRun.files;
        files[name] = text(archive);
        EXPECT_EQ(snapshot(dir.path()), files);
    }
}

TEST(UnarchiveCommandLine, ArgumentsAfterTheFirstAreIgnored) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {"in.arc", "other.arc"}, {"in.arc", "-h"}, {"in.arc", "a", "b"}};
    const Bytes archive = archiveFile(archiveWorkedExampleEntries());
    for (const auto& arguments : argumentLists) {
        SCOPED_TRACE(arguments[1]);
        ScratchDir dir;
        writeFile(dir / "in.arc", archive);
        const ProgramResult result = run(dir.path(), arguments);
        EXPECT_EQ(result.out, kWorkedExampleRun.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        Files files = kWorkedExampleRun.files;
        files["in.arc"] = text(archive);
        EXPECT_EQ(snapshot(dir.path()), files);
    }
}

TEST(Unarchive, WorkedExample) {
    const Bytes archive = archiveFile(archiveWorkedExampleEntries());
    ASSERT_EQ(archive.size(), 59u);
    expectRun(archive, kWorkedExampleRun);
}

TEST(Unarchive, ExistingFilesAreTruncated) {
    expectRun(archiveFile(archiveWorkedExampleEntries()), kWorkedExampleRun, [](const fs::path& dir) {
        writeFile(dir / "A.TXT", bytesOf("an older and longer A.TXT"));
        writeFile(dir / "B.TXT", bytesOf("an older and longer B.TXT"));
    });
}

TEST(Unarchive, CountZeroExtractsNothing) {
    expectRun(Bytes{0, 0}, {"", "", 0, {}});
    expectRun(Bytes{0, 0} + bytesOf("anything after the count"), {"", "", 0, {}});
}

struct CaseOf {
    const char* what;
    Bytes archive;
    Expected expected;
    Prepare prepare = {};
    bool underFileSizeLimit = false;
};

void expectCases(const std::vector<CaseOf>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(c.archive, c.expected, c.prepare, {}, c.underFileSizeLimit);
    }
}

// A symbolic link at an entry's name is never written through, wherever it
// points (a dangling one included): the entry fails as a file that cannot be
// created does, which ends the run.
TEST(Unarchive, SymbolicLinksAtEntryNamesAreNotFollowed) {
    SKIP_ON_WINDOWS(windows_skip::kSymbolicLinks);
    ScratchDir elsewhere;
    writeFile(elsewhere / "outside.txt", bytesOf("keep me"));
    const std::string outside = (elsewhere / "outside.txt").string();
    const std::string missing = (elsewhere / "missing.txt").string();
    const auto linkAt = [](const std::string& name, const std::string& target) -> Prepare {
        return [name, target](const fs::path& dir) { fs::create_symlink(target, dir / name); };
    };
    const auto stopsAtB = [](const std::string& target) {
        return Expected{extracting("A.TXT") + extracting("B.TXT"),
                        kCannotCreate,
                        1,
                        {{"A.TXT", "xyz"}, {"B.TXT", TreeNode::link(target)}}};
    };
    const Bytes archive = archiveFile(archiveWorkedExampleEntries());
    expectCases({
        {"a file outside the directory", archive, stopsAtB(outside), linkAt("B.TXT", outside)},
        {"a file that does not exist", archive, stopsAtB(missing), linkAt("B.TXT", missing)},
        {"the file of the entry before", archive, stopsAtB("A.TXT"), linkAt("B.TXT", "A.TXT")},
        {"at the first entry: nothing is extracted",
         archive,
         {extracting("A.TXT"), kCannotCreate, 1, {{"A.TXT", TreeNode::link(outside)}}},
         linkAt("A.TXT", outside)},
    });
    EXPECT_EQ(snapshot(elsewhere.path()), (Files{{"outside.txt", "keep me"}}));
}

TEST(Unarchive, DirectoryCutShortStopsBeforeAnyEntry) {
    const Bytes whole = archiveFile(archiveWorkedExampleEntries());
    const Expected eof = {"", kUnexpectedEof, 1, {}};
    expectCases({
        // Its count reads as 65535, and the first name read fails.
        {"empty file", {}, eof},
        {"one byte", Bytes{1}, eof},
        {"count only", Bytes{2, 0}, eof},
        {"cut inside the first name", Bytes(whole.begin(), whole.begin() + 2 + 12), eof},
        {"first record whole, cut inside the second name", Bytes(whole.begin(), whole.begin() + 2 + 22 + 5), eof},
        // The third name is the 13 bytes of data, its numbers read as all
        // ones at the end of the file, and the fourth name is missing.
        {"count 4 for two records and their data", archiveFile(archiveWorkedExampleEntries(), 4), eof},
    });
}

TEST(Unarchive, StoredBlockMissingFromTheArchive) {
    // B.TXT's block starts at 49 and is 10 bytes long; the archive is 59.
    auto pastEnd = archiveWorkedExampleEntries();
    pastEnd[1].offset = 1000;
    auto farPastEnd = archiveWorkedExampleEntries();
    farPastEnd[1].offset = 0xFFFFFFFFu;
    auto tooLong = archiveWorkedExampleEntries();
    tooLong[1].size = 11;
    auto storedTooLong = archiveWorkedExampleEntries();
    storedTooLong[1].compressed = false;
    storedTooLong[1].size = 11;
    auto atEnd = archiveWorkedExampleEntries();
    atEnd[1].offset = 59;
    const Expected bEmpty = {
        extracting("A.TXT") + extracting("B.TXT"), kUnexpectedEof, 1, {{"A.TXT", "xyz"}, {"B.TXT", ""}}};
    expectCases({
        {"offset past the end", archiveFile(pastEnd), bEmpty},
        {"offset 4294967295", archiveFile(farPastEnd), bEmpty},
        {"offset at the end", archiveFile(atEnd), bEmpty},
        {"compressed block running past the end", archiveFile(tooLong), bEmpty},
        {"stored block running past the end", archiveFile(storedTooLong), bEmpty},
    });
}

TEST(Unarchive, OffsetsUpTo4GiBAreReached) {
    // A sparse archive whose second block lies at 2^32 - 16, past any signed
    // 32-bit position. Only the outputs are compared: the archive is 4 GiB.
    const std::uint32_t farOffset = 0xFFFFFFF0u;
    auto entries = archiveWorkedExampleEntries();
    entries[1].offset = farOffset;
    ScratchDir dir;
    writeFile(dir / "in.arc", archiveFile(entries));
    {
        std::fstream file(dir / "in.arc", std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(farOffset);
        const Bytes block = lzssWorkedExampleBlock();
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(file.good());
    }
    const ProgramResult result = run(dir.path(), {"in.arc"});
    EXPECT_EQ(result.out, kWorkedExampleRun.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(text(readFile(dir / "A.TXT")), "xyz");
    EXPECT_EQ(text(readFile(dir / "B.TXT")), "ABCABCABC");
}

// A.TXT, then an entry named `name` that must fail, then C.TXT that the run
// never reaches.
std::vector<ArchiveFixtureEntry> failingSecond(const std::string& name) {
    auto entries = archiveWorkedExampleEntries();
    entries[1].name = name;
    entries.push_back({"C.TXT", bytesOf("never")});
    return entries;
}

TEST(Unarchive, OutputFileThatCannotBeCreated) {
    expectRun(archiveFile(failingSecond("B.TXT")),
              {extracting("A.TXT") + extracting("B.TXT"),
               kCannotCreate,
               1,
               {{"A.TXT", "xyz"}, {"B.TXT", TreeNode::directory()}}},
              [](const fs::path& dir) { fs::create_directory(dir / "B.TXT"); });
}

TEST(Unarchive, NamesThatAreNotPlainFileNamesAreNotOpened) {
    // SUB exists, so SUB/A.TXT would open if it were taken as a path.
    const char* names[] = {"SUB\\A.TXT", "C:A.TXT", "SUB/A.TXT", "/tmp/A.TXT", "..", ".", ""};
    for (const std::string name : names) {
        SCOPED_TRACE(name);
        expectRun(archiveFile(failingSecond(name)),
                  {extracting("A.TXT") + extracting(name),
                   kCannotCreate,
                   1,
                   {{"A.TXT", "xyz"}, {"SUB", TreeNode::directory()}}},
                  [](const fs::path& dir) { fs::create_directory(dir / "SUB"); });
    }
}

TEST(Unarchive, NameBytes) {
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    // Thirteen bytes without a NUL are a name of 13 characters; after a NUL
    // the rest of the field is not part of the name.
    expectRun(archiveFile({
                  {"ABCDEFGH.TXTX", bytesOf("thirteen")},
                  {std::string("D.TXT\0garbage", 13), bytesOf("d")},
                  {"\xC4\xD6.TXT", bytesOf("high bytes")},
              }),
              {extracting("ABCDEFGH.TXTX") + extracting("D.TXT") + extracting("\xC4\xD6.TXT"),
               "",
               0,
               {{"ABCDEFGH.TXTX", "thirteen"}, {"D.TXT", "d"}, {"\xC4\xD6.TXT", "high bytes"}}});
}

TEST(Unarchive, EmptyEntriesBecomeEmptyFiles) {
    // Zero-byte transfers are no failure; the run goes on after each.
    expectRun(archiveFile({
                  {"STORED0", {}},
                  ArchiveFixtureEntry("STORED0.FAR", {}).at(0xFFFFFFFFu),
                  {"N0", Bytes{0, 0, 0, 0}, true},
                  {"N0.MORE", Bytes{0, 0, 0, 0, 0xFF, 'x'}, true},
                  {"LAST", bytesOf("last")},
              }),
              {extracting("STORED0") + extracting("STORED0.FAR") + extracting("N0") + extracting("N0.MORE") +
                   extracting("LAST"),
               "",
               0,
               {{"STORED0", ""}, {"STORED0.FAR", ""}, {"N0", ""}, {"N0.MORE", ""}, {"LAST", "last"}}});
}

TEST(Unarchive, CompressedBlockEndingEarlyIsWrittenThenStops) {
    Bytes longN = lzssWorkedExampleBlock();
    longN[0] = 20;  // the stream gives 9 of 20 bytes
    Bytes cutInReference = lzssWorkedExampleBlock();
    cutInReference.pop_back();  // 9 bytes: the reference's second byte is missing
    const auto withSecond = [](const Bytes& block) {
        auto entries = failingSecond("B.TXT");
        entries[1].data = block;
        return archiveFile(entries);
    };
    const auto stopsAfterB = [](const std::string& content) {
        return Expected{
            extracting("A.TXT") + extracting("B.TXT"), kUnexpectedEof, 1, {{"A.TXT", "xyz"}, {"B.TXT", content}}};
    };
    expectCases({
        {"N beyond what the stream gives", withSecond(longN), stopsAfterB("ABCABCABC")},
        {"block cut inside a reference", withSecond(cutInReference), stopsAfterB("ABC")},
        {"block shorter than its length field", withSecond(Bytes{9, 0, 0}), stopsAfterB("")},
        {"compressed entry of size 0", withSecond({}), stopsAfterB("")},
    });
}

TEST(Unarchive, WriteFailuresStopTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    // B.TXT is larger than the file-size limit: a write past the limit
    // fails, but an entry smaller than the stream buffer (4096 bytes) only
    // when the close flushes it.
    const auto withSecond = [](Bytes data, bool compressed) {
        auto entries = failingSecond("B.TXT");
        entries[1].data = std::move(data);
        entries[1].compressed = compressed;
        return archiveFile(entries);
    };
    const auto cannotWrite = [](const std::string& firstBytes) {
        return Expected{extracting("A.TXT") + extracting("B.TXT"),
                        kCannotWrite,
                        1,
                        {{"A.TXT", "xyz"}, {"B.TXT", firstBytes.substr(0, kFileSizeLimit)}}};
    };
    // 5 groups of 8 back-references, each 18 bytes from window position 0,
    // which starts out holding spaces: 720 spaces, of which N are kept.
    const auto spaces = [](std::uint32_t n) {
        Bytes block;
        appendU32LE(block, n);
        for (int group = 0; group < 5; ++group) {
            block.push_back(0x00);
            for (int reference = 0; reference < 8; ++reference) block.insert(block.end(), {0x00, 0x0F});
        }
        return block;
    };
    const std::string w1000(1000, 'w');
    expectCases({
        {"stored entry smaller than the stream buffer, fails on close",
         withSecond(bytesOf(w1000), false),
         cannotWrite(w1000),
         {},
         true},
        {"stored entry larger than any stream buffer",
         withSecond(Bytes(1 << 20, 'w'), false),
         cannotWrite(std::string(1 << 20, 'w')),
         {},
         true},
        {"compressed entry", withSecond(spaces(600), true), cannotWrite(std::string(600, ' ')), {}, true},
        {"compressed block ending early: the write fails first",
         withSecond(spaces(2000), true),
         cannotWrite(std::string(720, ' ')),
         {},
         true},
        {"empty entry: nothing to write, nothing fails",
         withSecond({}, false),
         {extracting("A.TXT") + extracting("B.TXT") + extracting("C.TXT"),
          "",
          0,
          {{"A.TXT", "xyz"}, {"B.TXT", ""}, {"C.TXT", "never"}}},
         {},
         true},
    });
}

TEST(Unarchive, SixtyFiveThousandFiveHundredThirtyFiveEntries) {
    SKIP_ON_WINDOWS(
        "65535 new files in one directory: wine looks each new name up in any letter case through the whole directory, "
        "so the case takes minutes");
    // 65534 entries share one name and one empty compressed block (N = 0),
    // so that the run stays quick; the last one has content of its own. A
    // stack of 256 KiB is far too small to release the chain recursively.
    const std::uint32_t count = 65535;
    const std::uint32_t dataStart = 2 + 22 * count;
    std::vector<ArchiveFixtureEntry> entries(count - 1,
                                             ArchiveFixtureEntry("SAME.BIN", {}, true).withSize(4).at(dataStart));
    entries.push_back(ArchiveFixtureEntry("LAST.BIN", Bytes{0, 0, 0, 0} + lzssWorkedExampleBlock(), true)
                          .withSize(10)
                          .at(dataStart + 4));
    const Bytes archive = archiveFile(entries);
    ASSERT_EQ(archive.size(), dataStart + 14);

    std::string out;
    for (std::uint32_t index = 0; index + 1 < count; ++index) out += extracting("SAME.BIN");
    out += extracting("LAST.BIN");

    // Compared without a line diff, which would take hours on 65535 lines.
    ScratchDir dir;
    writeFile(dir / "in.arc", archive);
    const ProgramResult result = run(dir.path(), {"in.arc"}, RunOptions{.stackLimit = 256 * 1024});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.size(), out.size());
    EXPECT_TRUE(result.out == out);
    Files files = snapshot(dir.path());
    EXPECT_TRUE(files["in.arc"] == text(archive));
    files.erase("in.arc");
    EXPECT_EQ(files, (Files{{"SAME.BIN", ""}, {"LAST.BIN", "ABCABCABC"}}));
}

TEST(Unarchive, MemoryExhaustionHasItsOwnLineAndStatus) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer needs an unlimited address space";
    const auto withSecond = [](std::uint32_t size, Bytes data, bool compressed) {
        auto entries = failingSecond("B.TXT");
        entries[1].size = size;
        entries[1].data = std::move(data);
        entries[1].compressed = compressed;
        return archiveFile(entries);
    };
    const Expected outOfMemory = {
        extracting("A.TXT") + extracting("B.TXT"), kOutOfMemory, 2, {{"A.TXT", "xyz"}, {"B.TXT", ""}}};
    const CaseOf cases[] = {
        {"stored block of 4 GiB - 16", withSecond(0xFFFFFFF0u, {}, false), outOfMemory},
        {"compressed block declaring N = 4294967295",
         withSecond(10, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'A', 'B', 'C', 0xEE, 0xF3}, true), outOfMemory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(c.archive, c.expected, {}, RunOptions{.addressSpaceLimit = 1ull << 30});
    }
}

}  // namespace
