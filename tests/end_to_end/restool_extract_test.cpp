// restool extract end to end: every file written compared byte for byte,
// against the legacy programs too, and the promises of safe writing: no
// link followed, nothing overwritten without --force, no partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/restool_test_support.h"

namespace fs = std::filesystem;

namespace {

// One run of restool extract and the state it must leave behind. `files` is compared with the
// whole scratch tree, so a case that expects nothing written gives an empty map rather than
// leaving the tree unchecked.
struct ExtractCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    Files files;  // everything in the scratch directory besides in.res
    // Sets up files or links in the scratch directory before restool runs. Most cases leave it
    // empty, so it has to be tested before the call: calling an empty std::function throws.
    std::function<void(const fs::path&)> prepare = {};
};

// The 30 bytes that ABC.BIN of the worked resource file decodes to, spelled out here so that the
// expected content does not come from the decoder under test.
std::string abcTimesTen() {
    std::string result;
    for (int i = 0; i < 10; ++i) result += "ABC";
    return result;
}

// Runs one case in a scratch directory of its own, so that no case sees what another wrote. The
// closing snapshot takes in the whole directory, not only the names the case lists: a leftover
// temporary file, a directory made too early or a file written through a link fails the case as
// much as wrong content does.
void expectExtract(const Bytes& container, const ExtractCase& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile(dir / "in.res", container);
    // Comes before the run, since the prepared files and links are what extract has to meet at its
    // targets.
    if (c.prepare) c.prepare(dir.path());
    const ProgramResult result = runRestool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    // The case is const and its map leaves the container out, so a copy gets it added. Comparing
    // it with the bytes written above also proves that extract left its input unchanged.
    Files files = c.files;
    files["in.res"] = text(container);
    EXPECT_EQ(snapshot(dir.path()), files);
}

// Covers which entries are chosen, where they go and when the target directory is made. A name
// that matches nothing gives status 1 but does not hold back the entries that do match. The
// directory appears only once there is something to write: neither an unreadable container nor a
// selection without a match leaves an empty "out" behind.
TEST(RestoolExtract, SelectionDirectoryAndStandardOutput) {
    const std::string abc = abcTimesTen();
    const Files both{{"out", TreeNode::directory()}, {"out/ABC.BIN", abc}, {"out/XYZ.TXT", "xyz"}};
    const std::string bothLines = "out/ABC.BIN: 30 bytes\nout/XYZ.TXT: 3 bytes\n";
    // The standard output case asks for XYZ.TXT before ABC.BIN and still expects ABC.BIN's bytes
    // first: entries come in the container's order, not that of the arguments. In the last case
    // in.res is a regular file, so no directory can be made below it; both entries would need that
    // directory, yet only one message may appear.
    const ExtractCase cases[] = {
        {"every entry into a new directory", {"extract", "-d", "out", "in.res"}, bothLines, "", 0, both},
        {"nested directory created",
         {"extract", "-d", "a/b", "in.res"},
         "a/b/ABC.BIN: 30 bytes\na/b/XYZ.TXT: 3 bytes\n",
         "",
         0,
         {{"a", TreeNode::directory()}, {"a/b", TreeNode::directory()}, {"a/b/ABC.BIN", abc}, {"a/b/XYZ.TXT", "xyz"}}},
        {"the current directory by default",
         {"extract", "in.res"},
         "ABC.BIN: 30 bytes\nXYZ.TXT: 3 bytes\n",
         "",
         0,
         {{"ABC.BIN", abc}, {"XYZ.TXT", "xyz"}}},
        {"a pattern in another letter case",
         {"extract", "-d", "out", "in.res", "*.bin"},
         "out/ABC.BIN: 30 bytes\n",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/ABC.BIN", abc}}},
        {"an exact name in another letter case",
         {"extract", "-q", "-d", "out", "in.res", "xyz.txt"},
         "",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/XYZ.TXT", "xyz"}}},
        {"a name that matches nothing",
         {"extract", "-d", "out", "in.res", "?YZ.*", "NOPE"},
         "out/XYZ.TXT: 3 bytes\n",
         "restool: in.res: no entry matches 'NOPE'\n",
         1,
         {{"out", TreeNode::directory()}, {"out/XYZ.TXT", "xyz"}}},
        {"standard output", {"extract", "--stdout", "in.res", "XYZ.TXT", "ABC.BIN"}, abc + "xyz", "", 0, {}},
        {"an unreadable container: no directory made",
         {"extract", "-d", "out", "nothing", "NOPE"},
         "",
         "restool: nothing: cannot open: " + systemErrorText(SystemError::FileNotFound) + "\n",
         2,
         {}},
        {"nothing matches: no directory made",
         {"extract", "-d", "out", "in.res", "NOPE"},
         "",
         "restool: in.res: no entry matches 'NOPE'\n",
         1,
         {}},
        {"a directory that cannot be made, said once",
         {"extract", "-d", "in.res/sub", "in.res"},
         "",
         "restool: in.res/sub: cannot create the directory: Not a directory\n",
         1,
         {}},
    };
    for (const ExtractCase& c : cases) expectExtract(workedResourceFile(), c);
}

// What already stands at a target decides the outcome: without --force a file, a link and a
// dangling link are all refused with the same message. With --force the name is replaced, and a
// link's target must keep its content.
TEST(RestoolExtract, ExistingFilesAndLinksAreLeftAlone) {
    SKIP_ON_WINDOWS(windows_skip::kSymbolicLinks);
    const std::string abc = abcTimesTen();
    // Only XYZ.TXT is in the way, so the case without --force also shows that ABC.BIN is still
    // extracted beside the refused entry.
    auto existing = [](const fs::path& dir) {
        fs::create_directory(dir / "out");
        writeFile(dir / "out/XYZ.TXT", bytesOf("old"));
    };
    // A link's relative target is resolved from the folder holding the link, so "../victim" in
    // out/ means the file at the top of the scratch directory. Had the write gone through the
    // link, the snapshot would show "xyz" there in place of "keep me".
    auto linked = [](const fs::path& dir) {
        fs::create_directory(dir / "out");
        writeFile(dir / "victim", bytesOf("keep me"));
        fs::create_symlink("../victim", dir / "out/XYZ.TXT");
    };
    // The target does not exist, so a check that follows links would find nothing in the way and
    // the write would create the target. That file would then turn up in the snapshot as an extra
    // entry.
    auto danglingLink = [](const fs::path& dir) {
        fs::create_directory(dir / "out");
        fs::create_symlink("../created-through-link", dir / "out/XYZ.TXT");
    };
    const std::string refused = "restool: out/XYZ.TXT: exists (--force overwrites it)\n";
    const ExtractCase cases[] = {
        {"an existing file is kept",
         {"extract", "-d", "out", "in.res"},
         "out/ABC.BIN: 30 bytes\n",
         refused,
         1,
         {{"out", TreeNode::directory()}, {"out/ABC.BIN", abc}, {"out/XYZ.TXT", "old"}},
         existing},
        {"--force replaces it",
         {"extract", "--force", "-d", "out", "in.res"},
         "out/ABC.BIN: 30 bytes\nout/XYZ.TXT: 3 bytes\n",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/ABC.BIN", abc}, {"out/XYZ.TXT", "xyz"}},
         existing},
        {"a link at the target is not followed",
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "",
         refused,
         1,
         {{"out", TreeNode::directory()}, {"out/XYZ.TXT", TreeNode::link("../victim")}, {"victim", "keep me"}},
         linked},
        {"a dangling link is not followed either",
         {"extract", "-d", "out", "in.res", "XYZ.TXT"},
         "",
         refused,
         1,
         {{"out", TreeNode::directory()}, {"out/XYZ.TXT", TreeNode::link("../created-through-link")}},
         danglingLink},
        {"--force replaces the link itself, not what it points to",
         {"extract", "-f", "-d", "out", "in.res", "XYZ.TXT"},
         "out/XYZ.TXT: 3 bytes\n",
         "",
         0,
         {{"out", TreeNode::directory()}, {"out/XYZ.TXT", "xyz"}, {"victim", "keep me"}},
         linked},
    };
    for (const ExtractCase& c : cases) expectExtract(workedResourceFile(), c);
}

// Five entries that must not be written come before one good one, so the good one is reached only
// if each refusal skips its entry and lets the run go on. The status is 1 all the same.
TEST(RestoolExtract, BadNamesAndDamagedEntriesAreSkipped) {
    // The braces give name, stored bytes, stored size, unpacked size and offset. OUTSIDE holds 2
    // bytes but declares 1000, which runs past the end of the file. HUGE declares 0x7FFFFFFF
    // unpacked bytes for a block of 16, and must be refused on its sizes instead of having that
    // much memory set aside or written.
    const Bytes container = resourceFile({plainEntry("SUB/X.BIN", bytesOf("a")),
                                          plainEntry("..", bytesOf("b")),
                                          plainEntry("C:X.BIN", bytesOf("c")),
                                          {"OUTSIDE", bytesOf("dd"), 1000, std::nullopt, std::nullopt},
                                          {"HUGE", workedExamplePackedBlock(), std::nullopt, 0x7FFFFFFF, std::nullopt},
                                          plainEntry("GOOD", bytesOf("e"))});
    const ExtractCase c{"bad names and damaged entries",
                        {"extract", "-d", "out", "in.res"},
                        "out/GOOD: 1 bytes\n",
                        "restool: in.res: entry 1 'SUB/X.BIN': not a plain file name, not extracted\n"
                        "restool: in.res: entry 2 '..': not a plain file name, not extracted\n"
                        "restool: in.res: entry 3 'C:X.BIN': not a plain file name, not extracted\n"
                        "restool: in.res: entry 4 'OUTSIDE': data outside the file, not extracted\n"
                        "restool: in.res: entry 5 'HUGE': declared size too large for the stored data, not extracted\n",
                        1,
                        {{"out", TreeNode::directory()}, {"out/GOOD", "e"}}};
    expectExtract(container, c);
}

// Names a terminal would take for commands, in extract's lines and
// messages: shown escaped; the files get the names' exact bytes.
TEST(RestoolExtract, HostileNamesAreEscapedInLinesAndMessages) {
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    // An escape sequence that clears a terminal, a carriage return, a backslash and two bytes that
    // are not valid UTF-8. Only the backslash makes a name that is not a plain file name; the
    // other three are extracted.
    const Bytes container =
        resourceFile({plainEntry("\x1b[2J", bytesOf("a")), plainEntry("A\rB", bytesOf("b")),
                      plainEntry("back\\slash", bytesOf("c")), plainEntry("\xff\x9b", bytesOf("d"))});
    // The expected output stands in raw strings, where \x1b is four visible characters, while the
    // argument and the file map use ordinary strings, where it is the single byte. The backslash
    // is itself shown doubled, so an escaped name cannot be confused with one that really contains
    // "\x1b".
    const ExtractCase c{
        "hostile names",
        {"extract", "-d", "o\x1bt", "in.res"},
        R"(o\x1bt/\x1b[2J: 1 bytes
o\x1bt/A\x0dB: 1 bytes
o\x1bt/\xff\x9b: 1 bytes
)",
        R"(restool: in.res: entry 3 'back\\slash': not a plain file name, not extracted
)",
        1,
        {{"o\x1bt", TreeNode::directory()}, {"o\x1bt/\x1b[2J", "a"}, {"o\x1bt/A\rB", "b"}, {"o\x1bt/\xff\x9b", "d"}}};
    expectExtract(container, c);
}

// Entries of one exact name: the first is extracted, each later one is
// reported and skipped, with --force too (no later one silently wins).
TEST(RestoolExtract, ALaterEntryOfTheSameNameIsSkipped) {
    SKIP_ON_WINDOWS(windows_skip::kNamesWindowsDoesNotHold);
    // Names are compared exactly here, so "x" is no repeat of "X" and only entries 3 and 4 are.
    // Each copy has its own content, which lets the snapshot tell which one was written.
    const Bytes container = resourceFile({plainEntry("X", bytesOf("first")), plainEntry("x", bytesOf("lower")),
                                          plainEntry("X", bytesOf("second")), plainEntry("X", bytesOf("third"))});
    const std::string skipped =
        "restool: in.res: entry 3 'X': a second entry of this name, skipped\n"
        "restool: in.res: entry 4 'X': a second entry of this name, skipped\n";
    // The same tree is expected with and without --force. If --force also applied to files written
    // earlier in the same run, out/X would end up as "third".
    const Files files{{"out", TreeNode::directory()}, {"out/X", "first"}, {"out/x", "lower"}};
    // To standard output there are no file names to collide, so nothing is skipped and the status
    // is 0. The argument X selects "lower" as well, because selection ignores letter case although
    // the check for repeated names does not.
    const ExtractCase cases[] = {
        {"without --force", {"extract", "-d", "out", "in.res"}, "out/X: 5 bytes\nout/x: 5 bytes\n", skipped, 1, files},
        {"with --force",
         {"extract", "-f", "-d", "out", "in.res"},
         "out/X: 5 bytes\nout/x: 5 bytes\n",
         skipped,
         1,
         files},
        {"to standard output every entry is written",
         {"extract", "--stdout", "in.res", "X"},
         "firstlowersecondthird",
         "",
         0,
         {}},
    };
    for (const ExtractCase& c : cases) expectExtract(container, c);
}

// "E" and the number (built up in place: g++ 12 warns wrongly on the
// concatenation of temporaries here).
std::string numbered(unsigned number) {
    std::string name("E");
    name += std::to_string(number);
    return name;
}

// A packed block of 8 KiB of 'A', as small as the format allows: a
// literal, then copies of 256 bytes.
Bytes packedRunOf8KiB() {
    // The lengths must add up to the declared 8192: 1 literal, 31 copies of 256 (7936) and a last
    // one of 255. A copy from distance 1 repeats the byte just written, so the single 'A' fills
    // the whole block.
    PackedBlockBuilder builder(8192);
    builder.literals("A");
    for (int i = 0; i < 31; ++i) builder.copy(1, 256);
    builder.copy(1, 255);
    return builder.build();
}

// `count` entries, E0 to E<count-1>, that all point at one packed block,
// and each declares `size`, its unpacked size.
Bytes sharedBlockFile(unsigned count, const Bytes& block, std::uint32_t size) {
    // The table is 4 bytes and 30 for each entry, and E0's block is the first data after it:
    // offset 9004 for 300 entries, 94 for 3. The sum holds only while E0 comes first, and `count`
    // must be at least 1, since E0 is always added.
    const auto blockOffset = static_cast<std::uint32_t>(4 + 30 * count);
    std::vector<FixtureEntry> entries{{"E0", block, std::nullopt, size, std::nullopt}};
    // These entries bring no bytes of their own. They declare the block's stored size and its
    // offset explicitly, so each table record points at the data that E0 stored.
    for (unsigned i = 1; i < count; ++i)
        entries.push_back({numbered(i), {}, static_cast<std::uint32_t>(block.size()), size, blockOffset});
    return resourceFile(entries);
}

// Entries that share one stored block: while their declared sizes add up
// to what a file of this size could give without sharing, all are
// extracted; past that, only those that share nothing, unless asked.
TEST(RestoolExtract, EntriesSharingDataPastTheBoundAreNotDecoded) {
    const std::string block8k(8192, 'A');
    Files all{{"out", TreeNode::directory()}};
    std::string allLines;
    std::string refusals;
    // Builds the expected tree, lines and refusals together, so that they agree on names and
    // order.
    for (unsigned i = 0; i < 300; ++i) {
        std::string path("out/");
        path += numbered(i);
        all[path] = block8k;
        allLines += path;
        allLines += ": 8192 bytes\n";
        // E0 is the first entry to use the block and counts as its owner, so it is extracted in
        // every case and never has a refusal line.
        if (i == 0) continue;
        // Messages number entries from 1 while the names count from 0, so E299 is reported as
        // entry 300.
        refusals += "restool: in.res: entry " + std::to_string(i + 1) + " '";
        refusals += numbered(i);
        refusals += "': shares its stored data with entry 1 'E0', not decoded (--allow-shared decodes it)\n";
    }
    const Files first{{"out", TreeNode::directory()}, {"out/E0", block8k}};
    // All 300 entries would unpack to 300 x 8192 = 2457600 bytes from one small block. Choosing
    // only E0 and E299 by name does not lift the refusal: E299 is still reported as sharing with
    // entry 1. Only --allow-shared gives the full tree with status 0.
    const ExtractCase cases[] = {
        {"past the bound: the first only",
         {"extract", "-d", "out", "in.res"},
         "out/E0: 8192 bytes\n",
         refusals,
         1,
         first},
        {"past the bound, selected by name",
         {"extract", "-q", "-d", "out", "in.res", "E0", "E299"},
         "",
         "restool: in.res: entry 300 'E299': shares its stored data with entry 1 'E0', not decoded (--allow-shared "
         "decodes it)\n",
         1,
         first},
        {"--allow-shared decodes them all", {"extract", "--allow-shared", "-d", "out", "in.res"}, allLines, "", 0, all},
    };
    for (const ExtractCase& c : cases) expectExtract(sharedBlockFile(300, packedRunOf8KiB(), 8192), c);
    // Three entries of one block of 16 bytes that unpack to 30: 90 bytes,
    // within the bound of their file.
    const std::string abc = abcTimesTen();
    expectExtract(sharedBlockFile(3, workedExamplePackedBlock(), 30),
                  {"within the bound",
                   {"extract", "-d", "out", "in.res"},
                   "out/E0: 30 bytes\nout/E1: 30 bytes\nout/E2: 30 bytes\n",
                   "",
                   0,
                   {{"out", TreeNode::directory()}, {"out/E0", abc}, {"out/E1", abc}, {"out/E2", abc}}});
}

// The legacy programs and restool give the same files from the same
// containers.
TEST(RestoolExtract, SameFilesAsTheLegacyPrograms) {
    const fs::path samples = SAMPLES_DIR;
    struct Legacy {
        const char* what;
        fs::path container;
        // Extracts the container into `out` and returns the program's result. The programs take
        // their target differently, which is why each case brings its own function: unpackres gets
        // the directory as an argument, unarchive writes into the directory it is run in.
        std::function<ProgramResult(const fs::path& out)> runLegacy;
    };
    const Legacy cases[] = {
        {"resource file", samples / "sample.res",
         [&](const fs::path& out) {
             return runProgram(UNPACKRES_PATH, {(samples / "sample.res").string(), out.string()}, out);
         }},
        {"volume index", samples / "volume/vol.cnf",
         [&](const fs::path& out) {
             // Run inside the volume's folder with the bare index name, so the resource files it
             // lists lie beside it in the working directory.
             return runProgram(UNPACKRES_PATH, {"vol.cnf", out.string()}, samples / "volume");
         }},
        {"archive", samples / "sample.arc",
         [&](const fs::path& out) { return runProgram(UNARCHIVE_PATH, {(samples / "sample.arc").string()}, out); }},
    };
    for (const Legacy& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir legacy;
        ScratchDir ours;
        EXPECT_EQ(c.runLegacy(legacy.path()).status, 0);
        // unpackres puts a volume set in one folder, as --flat does.
        const ProgramResult result = runRestool(ours.path(), {"extract", "-q", "--flat", c.container.string()});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // Two empty trees would compare equal, so without this check the test could pass with
        // neither program having extracted a file.
        EXPECT_FALSE(snapshot(ours.path()).empty());
        EXPECT_EQ(snapshot(ours.path()), snapshot(legacy.path()));
    }
}

// --keep-damaged writes what decodes of a damaged entry, the very bytes the
// legacy program writes for it (unpackres: a failed packed block's declared
// size with what decoded and zeros elsewhere, data past the end as zeros;
// unarchive: an LZSS block's bytes up to where it ended), tells each one and
// ends with status 1; damage that gives nothing to write is still refused.
TEST(RestoolExtract, DamagedEntriesKeptAsTheLegacyProgramsWriteThem) {
    // Three literals and a copy of 27 bytes from distance 3 give the declared 30 bytes, so the
    // sizes are in order and the checksum is the only damage.
    const Bytes badChecksum = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    // SHORT.BIN holds 2 bytes and declares 50, and has to stay last: the 48 missing bytes then lie
    // past the end of the file and are written as zeros. With another entry after it, that entry's
    // data would be read as part of it.
    const Bytes resource = resourceFile({{"BAD.BIN", badChecksum, std::nullopt, 30, std::nullopt},
                                         plainEntry("GOOD.TXT", bytesOf("good")),
                                         {"SHORT.BIN", bytesOf("xy"), 50, std::nullopt, std::nullopt}});
    const Bytes packedBlock = workedExamplePackedBlock();
    const Bytes cutBlock(packedBlock.begin(), packedBlock.begin() + 10);  // 6 of its 16 bytes past the end
    // The record declares the full block of 16 stored and 30 unpacked bytes, though only 10 are
    // there. Here too the damaged entry comes last, so that nothing but the end of the file
    // follows the cut.
    const Bytes packedCut =
        resourceFile({plainEntry("GOOD.TXT", bytesOf("good")), {"PCUT.BIN", cutBlock, 16, 30, std::nullopt}});
    // CUT.TXT gives 9 bytes before its data ends, and the file kept is 9 bytes long: what comes
    // from an archive is not filled up with zeros, unlike a packed block in a resource file.
    const Bytes archive =
        archiveFile({{"A.TXT", bytesOf("abc")}, {"CUT.TXT", hex("0C 00 00 00 07 41 42 43 EE F3"), true}});
    // One damaged container and the legacy program to compare with. No status is listed, because
    // keeping a damaged entry ends with status 1 in every case.
    struct Salvage {
        const char* what;
        Bytes container;
        std::vector<std::string> legacy;  // the legacy program and its arguments, run in its own directory
        std::string out;
        std::string err;
    };
    const Salvage cases[] = {
        {"a resource file, against unpackres",
         resource,
         {UNPACKRES_PATH, "../in", "."},
         "out/BAD.BIN: 30 bytes, damaged (checksum error)\nout/GOOD.TXT: 4 bytes\n"
         "out/SHORT.BIN: 50 bytes, damaged (data outside the file)\n",
         "restool: in: entry 1 'BAD.BIN': checksum error, written as far as it decodes\n"
         "restool: in: entry 3 'SHORT.BIN': data outside the file, written as far as it decodes\n"},
        {"a packed block past the end, against unpackres",
         packedCut,
         {UNPACKRES_PATH, "../in", "."},
         "out/GOOD.TXT: 4 bytes\nout/PCUT.BIN: 30 bytes, damaged (data outside the file)\n",
         "restool: in: entry 2 'PCUT.BIN': data outside the file, written as far as it decodes\n"},
        {"an archive, against unarchive",
         archive,
         {UNARCHIVE_PATH, "../in"},
         "out/A.TXT: 3 bytes\nout/CUT.TXT: 9 bytes, damaged (data ends early)\n",
         "restool: in: entry 2 'CUT.TXT': data ends early, written as far as it decodes\n"},
    };
    for (const Salvage& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in", c.container);
        fs::create_directory(dir / "legacy");
        // Works in a folder beside restool's "out", so the two trees can be compared, and reaches
        // the container as "../in". Its status is not checked; only the files it leaves count.
        runProgram(c.legacy[0], {c.legacy.begin() + 1, c.legacy.end()}, dir / "legacy");
        const ProgramResult result = runRestool(dir.path(), {"extract", "--keep-damaged", "-d", "out", "in"});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1);
        const Files legacy = snapshot(dir / "legacy");
        // Pins how many files the legacy program wrote, 3 for `resource` and 2 for the other two
        // containers. Otherwise a program that failed to run could pass for agreement if restool
        // wrote nothing either.
        EXPECT_EQ(legacy.size(), c.container == resource ? 3u : 2u);
        EXPECT_EQ(snapshot(dir / "out"), legacy);
    }
    // What cannot be salvaged, and the same bytes through cat.
    const Bytes refused = resourceFile({{"HUGE", workedExamplePackedBlock(), std::nullopt, 0x7FFFFFFF, std::nullopt},
                                        {"SMALLER", workedExamplePackedBlock(), std::nullopt, 10, std::nullopt},
                                        {"BAD.BIN", badChecksum, std::nullopt, 30, std::nullopt}});
    expectReadOnlyRun({{"in.res", text(refused)}},
                      {"nothing of sizes the data cannot give",
                       {"extract", "--keep-damaged", "-q", "-d", "out", "in.res", "HUGE", "SMALLER"},
                       "",
                       "restool: in.res: entry 1 'HUGE': declared size too large for the stored data, not extracted\n"
                       "restool: in.res: entry 2 'SMALLER': unpacked size smaller than stored size, not extracted\n",
                       1});
    ScratchDir unpacked;
    writeFile(unpacked / "in.res", refused);
    ScratchDir legacy;
    // The legacy program gets BAD.BIN alone, so the comparison does not depend on what it makes of
    // the two refused entries.
    writeFile(legacy / "in.res", resourceFile({{"BAD.BIN", badChecksum, std::nullopt, 30, std::nullopt}}));
    runProgram(UNPACKRES_PATH, {"in.res", "."}, legacy.path());
    // The lower-case name finds BAD.BIN. Standard output must carry the salvaged bytes and nothing
    // else, so that the damage is told only on standard error and in the status.
    const ProgramResult cat = runRestool(unpacked.path(), {"cat", "--keep-damaged", "in.res", "bad.bin"});
    EXPECT_EQ(cat.out, text(readFile(legacy / "BAD.BIN")));
    EXPECT_EQ(cat.err, "restool: in.res: entry 3 'BAD.BIN': checksum error, written as far as it decodes\n");
    EXPECT_EQ(cat.status, 1);
}

// --json: what was written (with each damaged entry's result) and what was
// not, with the reason, as one document; no line per file.
TEST(RestoolExtract, JsonTellsWhatWasWritten) {
    const Bytes badChecksum = PackedBlockBuilder(30).literals("ABC").copy(3, 27).build(1);
    // One entry for each outcome: damaged but salvageable, good, and damaged beyond salvage.
    // Whether BAD.BIN counts as failed or written depends on --keep-damaged; HUGE is in "failed"
    // either way.
    const Bytes container =
        resourceFile({{"BAD.BIN", badChecksum, std::nullopt, 30, std::nullopt},
                      plainEntry("GOOD.TXT", bytesOf("good")),
                      {"HUGE", workedExamplePackedBlock(), std::nullopt, 0x7FFFFFFF, std::nullopt}});
    const nlohmann::json good = {
        {"file", "out/GOOD.TXT"}, {"container", "in.res"}, {"name", "GOOD.TXT"}, {"size", 4}, {"result", "ok"}};
    const nlohmann::json huge = {{"container", "in.res"},
                                 {"name", "HUGE"},
                                 {"reason", "declared size too large for the stored data, not extracted"}};
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        nlohmann::json written;
        nlohmann::json failed;
        // Starts as an empty array because a default json value is null, which does not equal the
        // [] in the document.
        nlohmann::json unmatched = nlohmann::json::array();
    };
    // json::array is spelled out since a braced list may otherwise be taken as an object or as a
    // copy of its only element. In the second case "*" selects every entry and NOPE none, so NOPE
    // goes to "unmatched" while the rest is extracted as usual.
    const Case cases[] = {
        {"damaged entries not written",
         {"extract", "--json", "-d", "out", "in.res"},
         nlohmann::json::array({good}),
         nlohmann::json::array(
             {{{"container", "in.res"}, {"name", "BAD.BIN"}, {"reason", "checksum error, not extracted"}}, huge})},
        {"a damaged entry kept",
         {"extract", "--json", "--keep-damaged", "-d", "out", "in.res", "*", "NOPE"},
         nlohmann::json::array({{{"file", "out/BAD.BIN"},
                                 {"container", "in.res"},
                                 {"name", "BAD.BIN"},
                                 {"size", 30},
                                 {"result", "checksum_error"}},
                                good}),
         nlohmann::json::array({huge}),
         nlohmann::json::array({{{"name", "NOPE"}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", container);
        const ProgramResult result = runRestool(dir.path(), c.arguments);
        EXPECT_EQ(result.status, 1);
        const nlohmann::json document = nlohmann::json::parse(result.out);
        EXPECT_EQ(document["command"], "extract");
        EXPECT_EQ(document["written"], c.written);
        EXPECT_EQ(document["failed"], c.failed);
        EXPECT_EQ(document["unmatched"], c.unmatched);
        // The document repeats the process's exit status, so both are checked against the same
        // value.
        EXPECT_EQ(document["status"], 1);
    }
}

// A folder that takes no new file (it cannot be written, or its file system
// is read-only) is said once; nothing more is extracted, for any -j.
TEST(RestoolExtract, AFolderThatCannotBeWrittenIsOneMessage) {
    SKIP_ON_WINDOWS(windows_skip::kPreloadsTheInterposer);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the interposer replaces malloc, which AddressSanitizer owns";
    // Four entries give four jobs something to do at once, so several may meet the refusal
    // together; one message is still expected. D.BIN is far larger than the rest, so a big entry
    // is covered as well.
    const Bytes container = resourceFile({plainEntry("A.TXT", bytesOf("a")), plainEntry("B.TXT", bytesOf("b")),
                                          plainEntry("C.TXT", bytesOf("c")), plainEntry("D.BIN", Bytes(300000, 'd'))});
    // The error's name as the fault injection takes it, and the system's text for it that restool
    // must show as the reason.
    const std::pair<const char*, const char*> refusals[] = {{"EACCES", "Permission denied"},
                                                            {"EROFS", "Read-only file system"}};
    for (const auto& [error, reason] : refusals) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(error) + " -j " + jobs);
            ScratchDir dir;
            writeFile(dir / "in.res", container);
            RunOptions faulted;
            // Every file the run would create there is refused.
            faulted.environment = {{"LD_PRELOAD", FAULT_INJECTION_PATH},
                                   {"FAULT_INJECT_KIND", "create"},
                                   {"FAULT_INJECT_AT", "1+"},
                                   {"FAULT_INJECT_ERRNO", error}};
            const ProgramResult result =
                runProgram(RESTOOL_PATH, {"extract", "-j", jobs, "-d", "out", "in.res"}, dir.path(), faulted);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "restool: out: cannot create files in this folder: " + std::string(reason) +
                                      "; nothing more is extracted\n");
            EXPECT_EQ(result.status, 1);
            // The folder "out" itself is there, since only the creation of files is refused, but
            // it must be empty, with no temporary file in it.
            const Files expected{{"in.res", text(container)}, {"out", TreeNode::directory()}};
            EXPECT_EQ(snapshot(dir.path()), expected);
        }
    }
}

// A write cut off by the file-size limit (SIGXFSZ ends the process) leaves
// the entries finished before it and nothing under the name it was writing,
// not even its temporary file.
TEST(RestoolExtract, InterruptedWriteLeavesNoPartialFile) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    ScratchDir dir;
    // SMALL comes first so that it is finished when the limit strikes. BIG's 65536 bytes exceed 16
    // blocks by either count, 8192 or 16384 bytes. The test writes in.res itself, outside the
    // limited shell, so the limit does not touch the container.
    const Bytes container =
        resourceFile({plainEntry("SMALL", bytesOf("small")), plainEntry("BIG", Bytes(64 * 1024, 'x'))});
    writeFile(dir / "in.res", container);
    // 16 blocks (of 512 or 1024 bytes, as the shell counts them): room for
    // the small entry, not for the big one.
    const ProgramResult result = shell(dir.path(), "ulimit -f 16; exec \"$RESTOOL\" extract -d out in.res");
    EXPECT_EQ(result.status, 128 + SIGXFSZ);
    // The line for SMALL has to reach standard output even though the run does not end normally,
    // so the lines tell truly which files are complete.
    EXPECT_EQ(result.out, "out/SMALL: 5 bytes\n");
    const Files expected{{"in.res", text(container)}, {"out", TreeNode::directory()}, {"out/SMALL", "small"}};
    EXPECT_EQ(snapshot(dir.path()), expected);
}

}  // namespace
