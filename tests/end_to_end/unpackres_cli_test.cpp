// unpackres end to end: the built program in a scratch directory, with its
// standard output, standard error, exit status and every file compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/packed_block_builder.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"
#include "support/windows_skip.h"

namespace fs = std::filesystem;

namespace {

using Files = Tree;

// The usage text is expected on standard output, with standard error empty, so a script that
// watches standard error alone would not see it.
const std::string kUsage =
    "USAGE: unpackres [input file] [output directory]\n"
    "Supports using Operation Stealth's 'vol.cnf' file as input.\n";

// "ABC" ten times over: what the 16-byte packed block of ABC.BIN in the worked example unpacks to.
const std::string kThirtyBytes = "ABCABCABCABCABCABCABCABCABCABC";

// GoogleTest builds a new fixture for each test, so a test starts with its own scratch directory,
// while the cases looped over inside one test share it and have to clean up between runs. The exit
// statuses follow a pattern: 255 for wrong usage or an input that cannot be opened, 2 when the run
// is cut short by bad input or lack of memory, and 0 when the entries were gone through, even if
// some of them were reported as errors.
class Unpackres : public testing::Test {
protected:
    // The program runs with the scratch directory as its working directory, so relative arguments
    // such as "in.res" and "out" resolve there and come back unchanged in the messages being
    // compared.
    ProgramResult run(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
        return runProgram(UNPACKRES_PATH, arguments, dir.path(), options);
    }

    // Writes `input` as in.res, unpacks it into out/ and checks the run.
    void expectUnpack(const Bytes& input, const std::string& out, const std::string& err, int status,
                      const Files& outputs, const RunOptions& options = {}) {
        writeFile(dir / "in.res", input);
        // An "out" left by an earlier call is accepted silently together with its files, which
        // would then show up in the snapshot. Callers that loop therefore remove it after each
        // case.
        fs::create_directory(dir / "out");
        const ProgramResult result = run({"in.res", "out"}, options);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, status);
        // The input is part of the expected tree, so the comparison also fails if the program
        // changes in.res or leaves a stray file beside it. Keys in `outputs` are relative to out/
        // and get that prefix here.
        Files expected{{"in.res", text(input)}, {"out", TreeNode::directory()}};
        for (const auto& [name, content] : outputs) expected["out/" + name] = content;
        EXPECT_EQ(snapshot(dir.path()), expected);
    }

    ScratchDir dir;
};

TEST_F(Unpackres, WrongArgumentCountPrintsUsage) {
    const std::vector<std::vector<std::string>> argumentLists = {
        {}, {"in.res"}, {"in.res", "out", "extra"}, {"a", "b", "c", "d"}};
    for (const auto& arguments : argumentLists) {
        const ProgramResult result = run(arguments);
        EXPECT_EQ(result.out, kUsage);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 255);
    }
    // With a wrong argument count nothing may be created, not even for the three-argument list
    // that starts with a usable pair.
    EXPECT_TRUE(snapshot(dir.path()).empty());
}

TEST_F(Unpackres, InputThatCannotBeOpened) {
    fs::create_directory(dir / "out");
    const ProgramResult result = run({"missing.res", "out"});
    EXPECT_EQ(result.out, "Couldn't open input file 'missing.res'\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 255);
    // The output directory exists beforehand, so an empty "out" shows that the failure came before
    // any output file was made.
    EXPECT_EQ(snapshot(dir.path()), (Files{{"out", TreeNode::directory()}}));
}

TEST_F(Unpackres, WorkedExample) {
    const Bytes input = resourceFile(workedExampleEntries());
    // 4 header bytes, two table entries of 30 bytes, then 16 and 3 bytes of data: 4 + 60 + 16 + 3
    // = 83. It is an assertion because other tests patch this same file at fixed positions.
    ASSERT_EQ(input.size(), 83u);
    expectUnpack(input,
                 "unpacking 'out/ABC.BIN' ... ok, packedSize 16 unpackedSize 30\n"
                 "unpacking 'out/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n",
                 "", 0, {{"ABC.BIN", kThirtyBytes}, {"XYZ.TXT", "xyz"}});
}

// One run of the worked example with the unpacked size of ABC.BIN altered; `line` and `content`
// are what is expected for that entry, while XYZ.TXT must come out the same in each case.
struct VariantCase {
    const char* what;
    std::uint32_t unpackedSize;
    std::string line;
    std::string content;
};

TEST_F(Unpackres, WorkedExampleWithOtherUnpackedSizes) {
    // The block itself yields 30 bytes. Asking for 32 is fine and leaves two zero bytes at the
    // end; asking for 29 gives a checksum report and a file of 29 zeros, with none of the block's
    // bytes in it. Both sizes stay above the packed size of 16, since a smaller one would stop the
    // run instead.
    const VariantCase cases[] = {
        {"two more bytes than the block gives", 32, "unpacking 'out/ABC.BIN' ... ok, packedSize 16 unpackedSize 32\n",
         kThirtyBytes + std::string(2, '\0')},
        {"below what the block announces", 29, "unpacking 'out/ABC.BIN' ... CRC ERROR, packedSize 16 unpackedSize 29\n",
         std::string(29, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto entries = workedExampleEntries();
        entries[0].unpackedSize = c.unpackedSize;
        expectUnpack(resourceFile(entries), c.line + "unpacking 'out/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n",
                     "", 0, {{"ABC.BIN", c.content}, {"XYZ.TXT", "xyz"}});
        fs::remove_all(dir / "out");
    }
}

TEST_F(Unpackres, EntryKinds) {
    // Three literal bytes, then a copy of 27 bytes from 3 back, which overlaps its own output and
    // repeats "abc" up to 3 + 27 = 30 bytes.
    const Bytes goodBlock = PackedBlockBuilder(30).literals("abc").copy(3, 27).build();
    // The same content with a checksum that does not match. The entry is reported as an error, yet
    // its 30 decoded bytes are still written, unlike the all-zero file of an undersized entry.
    const Bytes badChecksum = PackedBlockBuilder(30).literals("abc").copy(3, 27).build(1);
    // The optional fields of a fixture entry are packed size, unpacked size and offset. Left out,
    // the packed size is the length of the data and the unpacked size equals the packed size, so
    // an entry with neither is a stored one. FOURTEEN_CHARS fills the 14-byte name field
    // completely, leaving no room for a terminating zero.
    expectUnpack(resourceFile({
                     {"EMPTY", {}, std::nullopt, std::nullopt, std::nullopt},
                     // Equal sizes: copied as they stand, even bytes of a valid block.
                     {"STORED", goodBlock, std::nullopt, std::nullopt, std::nullopt},
                     {"PACKED", goodBlock, std::nullopt, 30, std::nullopt},
                     {"BADSUM", badChecksum, std::nullopt, 30, std::nullopt},
                     {"FOURTEEN_CHARS", bytesOf("14"), std::nullopt, std::nullopt, std::nullopt},
                 }),
                 "unpacking 'out/EMPTY' ... ok, packedSize 0 unpackedSize 0\n"
                 "unpacking 'out/STORED' ... ok, packedSize 16 unpackedSize 16\n"
                 "unpacking 'out/PACKED' ... ok, packedSize 16 unpackedSize 30\n"
                 "unpacking 'out/BADSUM' ... CRC ERROR, packedSize 16 unpackedSize 30\n"
                 "unpacking 'out/FOURTEEN_CHARS' ... ok, packedSize 2 unpackedSize 2\n",
                 "", 0,
                 {{"EMPTY", ""},
                  {"STORED", text(goodBlock)},
                  {"PACKED", "abcabcabcabcabcabcabcabcabcabc"},
                  {"BADSUM", "abcabcabcabcabcabcabcabcabcabc"},
                  {"FOURTEEN_CHARS", "14"}});
}

TEST_F(Unpackres, NamesThatAreNotPlainFileNamesAreNotOpened) {
    // These hold a slash, a drive-style colon or a backslash, or would name a directory instead of
    // a file. The colon and the backslash are refused on Unix too, where they are legal in file
    // names.
    const char* names[] = {"SUB/X.BIN", "C:X.BIN", "SUB\\X.BIN", "..", ".", ""};
    std::vector<FixtureEntry> entries;
    std::string out;
    for (const char* name : names) {
        entries.push_back({name, bytesOf("bad"), std::nullopt, std::nullopt, std::nullopt});
        out += "ERROR: unable to open 'out/" + std::string(name) + "' for writing\n";
    }
    // A good entry after the refused ones shows that the run goes on, and the exit status stays 0.
    entries.push_back({"GOOD", bytesOf("good"), std::nullopt, std::nullopt, std::nullopt});
    out += "unpacking 'out/GOOD' ... ok, packedSize 4 unpackedSize 4\n";
    fs::create_directory(dir / "out");
    // With out/SUB in place, opening out/SUB/X.BIN would succeed if the program tried it. Without
    // this directory the test would pass for the wrong reason.
    fs::create_directory(dir / "out" / "SUB");
    writeFile(dir / "in.res", resourceFile(entries));
    const ProgramResult result = run({"in.res", "out"});
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const Files files = snapshot(dir.path());
    EXPECT_EQ(files.size(), 4u);  // in.res, out, out/SUB (still empty), out/GOOD
    EXPECT_EQ(files.at("out/GOOD"), "good");
    EXPECT_EQ(files.at("out/SUB"), TreeNode::directory());
}

// A symbolic link at an entry's name is never written through, wherever it
// points (a dangling one included): the entry gets the report of a file that
// cannot be opened and the run goes on. A regular file there is still
// overwritten.
TEST_F(Unpackres, SymbolicLinksAtEntryNamesAreNotFollowed) {
    SKIP_ON_WINDOWS(windows_skip::kSymbolicLinks);
    struct LinkCase {
        const char* what;
        std::string target;  // of the link at out/ABC.BIN
    };
    // Relative targets resolve from the directory holding the link, so "../outside.txt" in out/
    // means the outside.txt of the scratch directory. In the last case the final content of
    // XYZ.TXT would be right even if the link were followed, because that entry is written later;
    // there the error line is what tells the difference.
    const LinkCase cases[] = {
        {"a file outside the directory", "../outside.txt"},
        {"the same file by an absolute path", (dir / "outside.txt").string()},
        {"a file that does not exist", "../missing.txt"},
        {"another entry's file", "XYZ.TXT"},
    };
    writeFile(dir / "in.res", resourceFile(workedExampleEntries()));
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(dir / "out");
        writeFile(dir / "outside.txt", bytesOf("keep me"));
        // The older content is longer than the new "xyz", so the snapshot also shows that an
        // existing regular file is truncated and not just written over from its start.
        writeFile(dir / "out" / "XYZ.TXT", bytesOf("an older XYZ.TXT"));
        fs::create_symlink(c.target, dir / "out" / "ABC.BIN");
        const ProgramResult result = run({"in.res", "out"});
        EXPECT_EQ(result.out,
                  "ERROR: unable to open 'out/ABC.BIN' for writing\n"
                  "unpacking 'out/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // The link must still be a link with its old target, not replaced by a regular file. That
        // missing.txt does not appear shows that the dangling link did not create its target.
        EXPECT_EQ(snapshot(dir.path()), (Files{{"in.res", text(resourceFile(workedExampleEntries()))},
                                               {"outside.txt", "keep me"},
                                               {"out", TreeNode::directory()},
                                               {"out/ABC.BIN", TreeNode::link(c.target)},
                                               {"out/XYZ.TXT", "xyz"}}));
        // This deletes the link itself and not what it points to, and clears the way for the next
        // case: create_symlink fails if the name is already taken.
        fs::remove_all(dir / "out");
    }
}

TEST_F(Unpackres, OutputDirectoryForms) {
    writeFile(dir / "in.res", resourceFile(workedExampleEntries()));

    // A trailing slash gives (and prints) two slashes.
    fs::create_directory(dir / "out");
    ProgramResult result = run({"in.res", "out/"});
    EXPECT_EQ(result.out,
              "unpacking 'out//ABC.BIN' ... ok, packedSize 16 unpackedSize 30\n"
              "unpacking 'out//XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(text(readFile(dir / "out" / "ABC.BIN")), kThirtyBytes);

    // A directory that does not exist: every entry fails, the run does not.
    result = run({"in.res", "nowhere"});
    EXPECT_EQ(result.out,
              "ERROR: unable to open 'nowhere/ABC.BIN' for writing\n"
              "ERROR: unable to open 'nowhere/XYZ.TXT' for writing\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(Unpackres, OutputPathLongerThan511Characters) {
    std::string deep = "out";
    // Six levels of 121 characters after "out" give 3 + 726 = 729, while each single component
    // stays short enough for common file systems.
    for (int level = 0; level < 6; ++level) deep += "/" + std::string(120, 'd');
    fs::create_directories(dir / deep);
    writeFile(dir / "in.res", resourceFile(workedExampleEntries()));
    const ProgramResult result = run({"in.res", deep});
    // The 8 is the length of "/ABC.BIN", so the full path has 737 characters. The assertion keeps
    // the test meaningful if the depth or the names are changed.
    ASSERT_GT(deep.size() + 8, 511u);
    EXPECT_EQ(result.out, "unpacking '" + deep + "/ABC.BIN' ... ok, packedSize 16 unpackedSize 30\n" + "unpacking '" +
                              deep + "/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(text(readFile(dir / deep / "ABC.BIN")), kThirtyBytes);
    EXPECT_EQ(text(readFile(dir / deep / "XYZ.TXT")), "xyz");
}

// One malformed input with the output and error text expected up to the point where the run stops,
// and the files, relative to out/, that have been created by then.
struct StopCase {
    const char* what;
    Bytes input;
    std::string out;
    std::string err;
    Files outputs;
};

TEST_F(Unpackres, MalformedFilesStopTheRun) {
    auto reversed = workedExampleEntries();
    reversed.insert(reversed.begin(), {"FIRST", bytesOf("1"), std::nullopt, std::nullopt, std::nullopt});
    // ABC.BIN has moved to index 1 because of the insertion above. Entries are handled in turn, so
    // FIRST is unpacked completely before this one stops the run.
    reversed[1].unpackedSize = 15;  // below packedSize 16

    Bytes wrongEntrySize = resourceFile(workedExampleEntries());
    // The header holds the count and the entry size as two big-endian 16-bit numbers, so byte 3 is
    // the low byte of the entry size, normally 30 (0x1e).
    wrongEntrySize[3] = 20;

    // count 3, but the file ends 10 bytes into the second entry.
    Bytes truncated = resourceFile(workedExampleEntries());
    truncated[1] = 3;
    truncated.resize(4 + 30 + 10);
    // Byte 21 is the low byte of the first entry's big-endian offset, which follows the 14-byte
    // name. The offset was 64, just after a two-entry table, so changing this byte alone gives 40,
    // and the file of 44 bytes has four bytes left there.
    truncated[4 + 14 + 3] = 40;  // the first entry's data: 4 bytes, then the end

    const std::string entrySizeError = "unpackres: 'in.res' is malformed: entrySize == 0x1e does not hold\n";
    // Files too short for the 4-byte header get the same message as a wrong entry size. In the
    // size case the line ends after "... " and ABC.BIN exists but is empty, because the file is
    // opened and announced before the sizes are checked. In the truncated case the first entry is
    // reported in full before the second is read, and the four bytes that could be read do not
    // reach its output.
    const StopCase cases[] = {
        {"empty file", {}, "", entrySizeError, {}},
        {"three bytes", Bytes{0, 1, 0}, "", entrySizeError, {}},
        {"entrySize 20", wrongEntrySize, "", entrySizeError, {}},
        {"unpackedSize below packedSize",
         resourceFile(reversed),
         "unpacking 'out/FIRST' ... ok, packedSize 1 unpackedSize 1\n"
         "unpacking 'out/ABC.BIN' ... ",
         "unpackres: 'in.res' is malformed: unpackedSize >= packedSize does not hold\n",
         {{"FIRST", "1"}, {"ABC.BIN", ""}}},
        {"file ends inside the entry table",
         truncated,
         "unpacking 'out/ABC.BIN' ... READ ERROR, packedSize 16 unpackedSize 30\n",
         "unpackres: 'in.res' is truncated: it ends inside entry 2 of its table\n",
         {{"ABC.BIN", std::string(30, '\0')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectUnpack(c.input, c.out, c.err, 2, c.outputs);
        fs::remove_all(dir / "out");
    }
}

TEST_F(Unpackres, AnEntryThatCannotBeOpenedIsNotLookedAtFurther) {
    // Its sizes would stop the run, but its name already fails.
    expectUnpack(resourceFile({
                     {"A/B", bytesOf("xx"), std::nullopt, 1, std::nullopt},
                     {"NEXT", bytesOf("n"), std::nullopt, std::nullopt, std::nullopt},
                 }),
                 "ERROR: unable to open 'out/A/B' for writing\n"
                 "unpacking 'out/NEXT' ... ok, packedSize 1 unpackedSize 1\n",
                 "", 0, {{"NEXT", "n"}});
}

TEST_F(Unpackres, ShortReadsAreReported) {
    // The table ends at 4 + 4 * 30 = 124 and "pq" brings the file to 126 bytes. PASTEND starts
    // beyond that, ATEND exactly at the end, and PARTLY finds two of its four bytes, which are
    // kept and followed by zeros. NOTHING shows that an offset past the end does no harm when
    // there is nothing to read.
    const Bytes input = resourceFile({
        {"PASTEND", {}, 5, std::nullopt, 1000},
        {"ATEND", {}, 3, std::nullopt, 4 + 4 * 30 + 2},
        {"PARTLY", bytesOf("pq"), 4, std::nullopt, std::nullopt},
        {"NOTHING", {}, 0, std::nullopt, 5000},
    });
    expectUnpack(input,
                 "unpacking 'out/PASTEND' ... READ ERROR, packedSize 5 unpackedSize 5\n"
                 "unpacking 'out/ATEND' ... READ ERROR, packedSize 3 unpackedSize 3\n"
                 "unpacking 'out/PARTLY' ... READ ERROR, packedSize 4 unpackedSize 4\n"
                 "unpacking 'out/NOTHING' ... ok, packedSize 0 unpackedSize 0\n",
                 "", 0,
                 {{"PASTEND", std::string(5, '\0')},
                  {"ATEND", std::string(3, '\0')},
                  {"PARTLY", std::string("pq\0\0", 4)},
                  {"NOTHING", ""}});
}

TEST_F(Unpackres, WriteFailuresAreReported) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    // Under a file-size limit of 512 bytes, with SIGXFSZ ignored (as under
    // `trap '' XFSZ`), every write past the limit fails with EFBIG, as on a
    // full disk, and the first 512 bytes stay in the file.
    const Bytes block = PackedBlockBuilder(600).literals("abc").copy(3, 256).copy(3, 256).copy(3, 85).build();
    std::vector<FixtureEntry> entries = {
        {"FULL.BIN", block, std::nullopt, 600, std::nullopt},  // unpacked, then cut off
        {"XYZ.TXT", bytesOf("xyz"), std::nullopt, std::nullopt, std::nullopt},
        {"FULL.TXT", bytesOf("short"), 5, 600, std::nullopt},  // fails to unpack too
    };
    writeFile(dir / "in.res", resourceFile(entries));
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "unlimited");
    // A first run without the limit confirms that the entries behave as intended, and records the
    // bytes of FULL.TXT, which come from a failed unpack and are easier to compare than to spell
    // out.
    const ProgramResult unlimited = run({"in.res", "unlimited"});
    const std::string packedSizes = std::to_string(block.size());
    ASSERT_EQ(unlimited.out, "unpacking 'unlimited/FULL.BIN' ... ok, packedSize " + packedSizes +
                                 " unpackedSize 600\n"
                                 "unpacking 'unlimited/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n"
                                 "unpacking 'unlimited/FULL.TXT' ... CRC ERROR, packedSize 5 unpackedSize 600\n");
    const Files whole = snapshot(dir / "unlimited");
    fs::remove_all(dir / "unlimited");

    const ProgramResult result =
        runProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" in.res out", UNPACKRES_PATH}, dir.path());
    // The limit applies to each file separately, so XYZ.TXT still succeeds between two failures.
    // For FULL.TXT the write error takes the place of the CRC ERROR seen in the unlimited run.
    EXPECT_EQ(result.out, "unpacking 'out/FULL.BIN' ... WRITE ERROR, packedSize " + packedSizes +
                              " unpackedSize 600\n"
                              "unpacking 'out/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n"
                              "unpacking 'out/FULL.TXT' ... WRITE ERROR, packedSize 5 unpackedSize 600\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::string abc;
    while (abc.size() < 600) abc += "abc";
    EXPECT_EQ(whole.at("FULL.BIN"), abc);
    EXPECT_EQ(snapshot(dir / "out"), (Files{{"FULL.BIN", abc.substr(0, 512)},
                                            {"FULL.TXT", whole.at("FULL.TXT").content.substr(0, 512)},
                                            {"XYZ.TXT", "xyz"}}));
}

TEST_F(Unpackres, OffsetsPast2GiBAreReached) {
    // A sparse input whose second entry's data lies at 2^31 + 16.
    const std::uint32_t farOffset = 0x80000010u;
    auto entries = workedExampleEntries();
    entries[1].offset = farOffset;
    Bytes input = resourceFile(entries);
    writeFile(dir / "in.res", input);
    {
        // Opening for both reading and writing keeps the existing table and block. The inner scope
        // closes the stream, so the bytes are in the file before the program starts.
        std::fstream file(dir / "in.res", std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(farOffset);
        file.write("far", 3);
        ASSERT_TRUE(file.good());
    }
    fs::create_directory(dir / "out");
    // The run is checked piece by piece here, since expectUnpack would rewrite in.res and a
    // snapshot would load more than 2 GiB of it.
    const ProgramResult result = run({"in.res", "out"});
    EXPECT_EQ(result.out,
              "unpacking 'out/ABC.BIN' ... ok, packedSize 16 unpackedSize 30\n"
              "unpacking 'out/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n");
    EXPECT_EQ(result.status, 0);
    // "far" instead of the usual "xyz" proves that the bytes came from the distant offset; the
    // printed sizes would be the same either way.
    EXPECT_EQ(text(readFile(dir / "out" / "XYZ.TXT")), "far");
}

TEST_F(Unpackres, MissingMemoryStopsTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer needs an unlimited address space";
    struct MemoryCase {
        const char* what;
        std::uint32_t packedSize, unpackedSize;
        std::uint64_t limit;
        const char* buffer;
    };
    // The unpacked size is above the packed size in each case, so the size check passes and memory
    // is what fails. Under 1 GiB the error names "data" even when both buffers are too large,
    // which fixes the order of allocation. With 6 GiB the first buffer of nearly 4 GiB fits and
    // the second does not, so "packedData" is named.
    const MemoryCase cases[] = {
        {"data", 1, 0xFFFFFFF0u, 1ull << 30, "data"},
        {"both", 0xFFFFFFF0u, 0xFFFFFFF0u + 1, 1ull << 30, "data"},
        {"packedData", 0xFFFFFFF0u, 0xFFFFFFFFu, 6ull << 30, "packedData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectUnpack(resourceFile({
                         {"BIG", {}, c.packedSize, c.unpackedSize, std::nullopt},
                         {"LATER", bytesOf("l"), std::nullopt, std::nullopt, std::nullopt},
                     }),
                     "unpacking 'out/BIG' ... ",
                     std::string("unpackres: out of memory: cannot allocate ") + c.buffer + "\n", 2, {{"BIG", ""}},
                     RunOptions{c.limit});
        fs::remove_all(dir / "out");
    }
}

TEST_F(Unpackres, InputThroughAPipeIsRefusedBeforeAnythingIsCreated) {
    SKIP_ON_WINDOWS("/dev/stdin is a Unix path: no Windows path names the standard input");
    // The entries are found by seeking, which a pipe cannot do: the file of
    // the first entry must not be filled with bytes of the table.
    const Bytes input = resourceFile({
        {"A.TXT", bytesOf("hello"), std::nullopt, std::nullopt, std::nullopt},
        {"B.TXT", bytesOf("world"), std::nullopt, std::nullopt, std::nullopt},
    });
    fs::create_directory(dir / "out");
    RunOptions options;
    options.standardInput = input;
    const ProgramResult result = run({"/dev/stdin", "out"}, options);
    // Nothing is printed and out/ stays empty, so the refusal has to come before the first entry
    // is announced or opened. The reason in the message is the system's text for a seek on a pipe.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "unpackres: '/dev/stdin' cannot seek: Illegal seek\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(snapshot(dir.path()), (Files{{"out", TreeNode::directory()}}));
}

// A header with a valid entry size and no entries is a complete file and succeeds, unlike an empty
// file, which is malformed and ends with status 2.
TEST_F(Unpackres, CountZeroUnpacksNothing) { expectUnpack(resourceFile({}), "", "", 0, {}); }

}  // namespace
