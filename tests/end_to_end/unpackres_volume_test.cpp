// unpackres in volume-index mode, end to end: the index and the resource
// files it lists lie in the scratch directory, which is the working
// directory of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/packed_block_builder.h"
#include "support/program_run.h"
#include "support/resource_fixtures.h"
#include "support/windows_skip.h"

namespace fs = std::filesystem;

namespace {

using Files = Tree;

// Both tests that use the worked example expect these lines together with the outputs below, so
// the sizes must agree: ABC ten times is 30 bytes, stored in 16, and xyz is 3 bytes either way.
const std::string kWorkedExampleLines =
    "unpacking 'out/ABC.BIN' ... ok, packedSize 16 unpackedSize 30\n"
    "unpacking 'out/XYZ.TXT' ... ok, packedSize 3 unpackedSize 3\n";
// Paths are relative to the scratch directory, hence the out/ prefix. The directory out itself is
// left out here because expectRun adds it.
const Files kWorkedExampleOutputs = {{"out/ABC.BIN", "ABCABCABCABCABCABCABCABCABCABC"}, {"out/XYZ.TXT", "xyz"}};

// A plain index: count, entrySize, then each name padded with NULs to
// entrySize bytes (a name may fill or pass the 8 name bytes).
Bytes plainIndex(const std::vector<std::string>& names, std::uint16_t entrySize = 8) {
    // Both numbers are 16-bit big-endian, so RES1 and RES2 with entrySize 8 give 00 02 00 08 and
    // two 8-byte entries, 20 bytes in all.
    Bytes index;
    appendU16BE(index, static_cast<std::uint16_t>(names.size()));
    appendU16BE(index, entrySize);
    for (const auto& name : names) {
        Bytes entry(name.begin(), name.end());
        // The resize cuts as well as pads: a name longer than entrySize loses its tail, and one of
        // exactly entrySize bytes has no NUL after it.
        entry.resize(entrySize, 0);
        index.insert(index.end(), entry.begin(), entry.end());
    }
    return index;
}

Bytes withHeader(std::uint32_t unpackedSize, const Bytes& stored) {
    // The header takes 16 bytes: seven of signature, one free, then the two sizes as 32-bit
    // big-endian numbers.
    Bytes file = bytesOf(std::string("ABASECP", 7));
    file.push_back('?');  // the eighth byte is not examined
    appendU32BE(file, unpackedSize);
    // The packed size always follows the bytes given, so a test can make only unpackedSize
    // disagree with the data.
    appendU32BE(file, static_cast<std::uint32_t>(stored.size()));
    file.insert(file.end(), stored.begin(), stored.end());
    return file;
}

// Three names in 20-byte entries, packed into 40 bytes: each name as
// literals, the zero padding as copies.
Bytes packedThreeNameIndex(std::uint32_t checksumFlip = 0) {
    // The calls run from the end of the index to its start, which is why the count and entrySize
    // come last. The first two give the 16 zeros that end the RES3 entry; each copy(20, 16)
    // repeats the zeros one entry further on. The lengths add up to 1 + 15 + 4 + 16 + 4 + 16 + 8 =
    // 64, which is 4 + 3 * 20. A nonzero checksumFlip is how a test gets a block whose checksum
    // does not match.
    return PackedBlockBuilder(64)
        .literals(Bytes{0})
        .copy(1, 15)
        .literals("RES3")
        .copy(20, 16)
        .literals("RES2")
        .copy(20, 16)
        .literals(Bytes{0, 3, 0, 20, 'R', 'E', 'S', '1'})
        .build(checksumFlip);
}

// One small stored entry named after its resource file.
Bytes smallResource(const std::string& entryName) {
    // The data is the entry's own name, so the extracted bytes tell which resource file they came
    // from.
    return resourceFile({{entryName, bytesOf(entryName), std::nullopt, std::nullopt, std::nullopt}});
}

// Holds only for entries made by smallResource: they are stored, so both sizes are the length of
// the name, 3 and 3 for ONE.
std::string smallResourceLine(const std::string& entryName) {
    return "unpacking 'out/" + entryName + "' ... ok, packedSize " + std::to_string(entryName.size()) +
           " unpackedSize " + std::to_string(entryName.size()) + "\n";
}

// Each test gets a new scratch directory, but the cases looped over inside one test share it. Such
// a loop has to remove its inputs, and outputs that the next case does not expect, or the
// comparison of the whole directory fails.
class VolumeIndex : public testing::Test {
protected:
    // Writes the inputs, runs `unpackres <index> out` and checks the output
    // streams, the status, and every file under out/.
    void expectRun(const Files& inputs, const std::string& index, const std::string& out, const std::string& err,
                   int status, const Files& outputs, const RunOptions& options = {}) {
        for (const auto& [name, content] : inputs) {
            fs::create_directories((dir / name).parent_path());
            writeFile(dir / name, bytesOf(content.content));
        }
        // An out left by an earlier case in the same test is accepted here without an error.
        fs::create_directory(dir / "out");
        const ProgramResult result = runProgram(UNPACKRES_PATH, {index, "out"}, dir.path(), options);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, status);
        // Every file in the scratch directory: the inputs, unchanged, with
        // their directories, and exactly the expected outputs.
        Files expected = outputs;
        // The snapshot lists directories too, so out is expected even when the run writes nothing
        // into it.
        expected["out"] = TreeNode::directory();
        for (const auto& [name, content] : inputs) {
            // The normal form drops a leading "./", so that the input "./vol.cnf" is expected
            // under the key "vol.cnf".
            expected[fs::path(name).lexically_normal().string()] = content;
            // Adds each directory above an input: "data/vol.cnf" gives "data", while a bare
            // "vol.cnf" has an empty parent and gives none.
            for (fs::path parent = fs::path(name).lexically_normal().parent_path(); !parent.empty();
                 parent = parent.parent_path()) {
                expected[parent.string()] = TreeNode::directory();
            }
        }
        EXPECT_EQ(snapshot(dir.path()), expected);
    }

    ScratchDir dir;
};

// RES2 is listed but not written. A resource file that cannot be opened is reported on standard
// output and leaves the status at 0.
TEST_F(VolumeIndex, WorkedExample) {
    const Bytes index = plainIndex({"RES1", "RES2"});
    ASSERT_EQ(index.size(), 20u);
    expectRun({{"vol.cnf", text(index)}, {"RES1", text(resourceFile(workedExampleEntries()))}}, "vol.cnf",
              "--- Unpacking all 2 resource files from 'vol.cnf' (entrySize = 8):\n"
              "--- Unpacking resource file RES1:\n" +
                  kWorkedExampleLines + "ERROR: Unable to open resource file RES2\n",
              "", 0, kWorkedExampleOutputs);
}

// The index lists nothing, so the run prints just the heading, which says 'vol.cnf' in lower case
// however the argument was spelt.
TEST_F(VolumeIndex, SelectedByNameInAnyCaseWithoutDirectory) {
    const std::string emptyIndex = text(plainIndex({}, 12));
    for (const std::string name : {"vol.cnf", "VOL.CNF", "Vol.Cnf"}) {
        SCOPED_TRACE(name);
        expectRun({{name, emptyIndex}}, name, "--- Unpacking all 0 resource files from 'vol.cnf' (entrySize = 12):\n",
                  "", 0, {});
        fs::remove(dir / name);
    }
    // With a directory part the argument is a resource file.
    const std::string resource = text(resourceFile(workedExampleEntries()));
    for (const std::string path : {"./vol.cnf", "data/vol.cnf"}) {
        SCOPED_TRACE(path);
        expectRun({{path, resource}}, path, kWorkedExampleLines, "", 0, kWorkedExampleOutputs);
        fs::remove_all(dir / "out");
        // This leaves the directory data behind, empty. It does no harm after the last case, but a
        // case added after it would find a directory it does not expect.
        fs::remove(dir / path);
    }
}

// Only the copy in memory is unpacked: expectRun still expects vol.cnf on disk with its packed
// bytes. The missing RES2 in the middle shows that the run goes on to RES3.
TEST_F(VolumeIndex, PackedIndexIsUnpackedInPlace) {
    const Bytes block = packedThreeNameIndex();
    ASSERT_EQ(block.size(), 40u);
    expectRun({{"vol.cnf", text(withHeader(64, block))},
               {"RES1", text(smallResource("ONE"))},
               {"RES3", text(smallResource("THREE"))}},
              "vol.cnf",
              "--- Unpacking all 3 resource files from 'vol.cnf' (entrySize = 20):\n"
              "--- Unpacking resource file RES1:\n" +
                  smallResourceLine("ONE") +
                  "ERROR: Unable to open resource file RES2\n"
                  "--- Unpacking resource file RES3:\n" +
                  smallResourceLine("THREE"),
              "", 0, {{"out/ONE", "ONE"}, {"out/THREE", "THREE"}});
}

// Both sizes are 12 here (4 + 8). Equal sizes mean that the data after the header is not packed,
// so it is read as the index directly.
TEST_F(VolumeIndex, HeaderWithEqualSizesIsUsedPlain) {
    const Bytes index = plainIndex({"RES1"});
    expectRun({{"vol.cnf", text(withHeader(static_cast<std::uint32_t>(index.size()), index))},
               {"RES1", text(smallResource("A"))}},
              "vol.cnf",
              "--- Unpacking all 1 resource files from 'vol.cnf' (entrySize = 8):\n"
              "--- Unpacking resource file RES1:\n" +
                  smallResourceLine("A"),
              "", 0, {{"out/A", "A"}});
}

TEST_F(VolumeIndex, EntrySizesAndNameLengths) {
    struct NameCase {
        const char* what;
        Bytes index;
        std::string lines;
    };
    Bytes zeroEntrySize;  // count 3, entrySize 0: the first name three times
    appendU16BE(zeroEntrySize, 3);
    appendU16BE(zeroEntrySize, 0);
    const Bytes name = bytesOf("RES1xxxx");
    zeroEntrySize.insert(zeroEntrySize.end(), name.begin(), name.end());
    // Offset 8 is the fifth name byte, after the 4 header bytes and "RES1". The NUL ends the name
    // there, and the remaining x bytes must be ignored.
    zeroEntrySize[8] = 0;

    const std::string res1 = "--- Unpacking resource file RES1:\n" + smallResourceLine("A");
    // With entrySize 0 the reader never moves past the first name, so RES1 is unpacked three times
    // and out/A is simply written again. LONGNAMEXYZ fits its 12-byte entry whole, yet only its
    // first eight characters are used to find the file.
    const NameCase cases[] = {
        {"entrySize 20", plainIndex({"RES1", "MISSING"}, 20),
         "--- Unpacking all 2 resource files from 'vol.cnf' (entrySize = 20):\n" + res1 +
             "ERROR: Unable to open resource file MISSING\n"},
        {"entrySize 0", zeroEntrySize,
         "--- Unpacking all 3 resource files from 'vol.cnf' (entrySize = 0):\n" + res1 + res1 + res1},
        {"name cut after 8 characters", plainIndex({"LONGNAMEXYZ"}, 12),
         "--- Unpacking all 1 resource files from 'vol.cnf' (entrySize = 12):\n"
         "--- Unpacking resource file LONGNAME:\n" +
             smallResourceLine("A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(
            {{"vol.cnf", text(c.index)}, {"RES1", text(smallResource("A"))}, {"LONGNAME", text(smallResource("A"))}},
            "vol.cnf", c.lines, "", 0, {{"out/A", "A"}});
        // Every case expects the same out/A, so it is removed to make the next case write its own.
        fs::remove_all(dir / "out");
    }
}

TEST_F(VolumeIndex, NamesThatAreNotPlainFileNamesAreNotOpened) {
    // Each of these exists as a file or directory, yet is never opened.
    const std::vector<std::string> names = {"sub/RES", "sub\\RES", "C:RES", "..", ".", ""};
    // The seven are the six names above and the plain RES added below.
    std::string lines = "--- Unpacking all 7 resource files from 'vol.cnf' (entrySize = 8):\n";
    for (const auto& name : names) lines += "ERROR: Unable to open resource file " + name + "\n";
    lines += "--- Unpacking resource file RES:\n" + smallResourceLine("OK");
    std::vector<std::string> listed = names;
    // RES comes last to show that the refused names do not stop the run. Had one of the others
    // been opened, its entry BAD would appear in the output.
    listed.push_back("RES");
    expectRun({{"vol.cnf", text(plainIndex(listed))},
               {"sub/RES", text(smallResource("BAD"))},
               {"sub\\RES", text(smallResource("BAD"))},
               {"C:RES", text(smallResource("BAD"))},
               {"RES", text(smallResource("OK"))}},
              "vol.cnf", lines, "", 0, {{"out/OK", "OK"}});
}

TEST_F(VolumeIndex, IndexFailures) {
    struct FailureCase {
        const char* what;
        Files inputs;
        std::string out;
        std::string err;
        int status;
    };
    // RES1 is present in most cases, so the empty out directory shows that a bad index stops the
    // run before any resource file is unpacked.
    const std::string resources = text(smallResource("A"));
    // The sizes miss by one: the block unpacks to 64 bytes but the header says 63, and it is 40
    // bytes long but the header says 39. The two-byte index has equal sizes, so it is read plain
    // and is too short for count and entrySize. The last index is cut from 20 bytes to 19, and
    // even its complete first entry is not used.
    const FailureCase cases[] = {
        {"missing index", {}, "Unable to open file 'vol.cnf'\n", "", 1},
        {"damaged checksum",
         {{"vol.cnf", text(withHeader(64, packedThreeNameIndex(0x10)))}, {"RES1", resources}},
         "Error while unpacking 'vol.cnf' data",
         "",
         1},
        {"packed block announcing more than the header's size",
         {{"vol.cnf", text(withHeader(63, packedThreeNameIndex()))}, {"RES1", resources}},
         "Error while unpacking 'vol.cnf' data",
         "",
         1},
        {"header sizes reversed",
         {{"vol.cnf", text(withHeader(39, packedThreeNameIndex()))}, {"RES1", resources}},
         "",
         "unpackres: 'vol.cnf' is malformed: unpackedSize >= packedSize does not hold\n",
         2},
        {"index of three bytes",
         {{"vol.cnf", std::string("\0\0\0", 3)}},
         "",
         "unpackres: volume index 'vol.cnf' is truncated: its entries reach past its end\n",
         2},
        {"packed index of two bytes",
         {{"vol.cnf", text(withHeader(2, Bytes{0, 0}))}},
         "",
         "unpackres: volume index 'vol.cnf' is truncated: its entries reach past its end\n",
         2},
        {"last listed name past the end",
         {{"vol.cnf", text(plainIndex({"RES1", "RES1"})).substr(0, 4 + 8 + 7)}, {"RES1", resources}},
         "",
         "unpackres: volume index 'vol.cnf' is truncated: its entries reach past its end\n",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(c.inputs, "vol.cnf", c.out, c.err, c.status, {});
        // The next case expects only its own inputs. The directory out may stay, since no case
        // writes into it.
        for (const auto& [name, content] : c.inputs) fs::remove(dir / name);
    }
}

TEST_F(VolumeIndex, AStopInAResourceFileEndsTheWholeRun) {
    Bytes badEntrySize = smallResource("B");
    // Byte 3 is the low byte of entrySize, which must be 0x1e, that is 30.
    badEntrySize[3] = 31;
    // Unlike a file that cannot be opened, a malformed one ends the run with status 2. What RES1
    // gave stays on disk, the heading for RES2 is already printed, and RES3 is not reached.
    expectRun({{"vol.cnf", text(plainIndex({"RES1", "RES2", "RES3"}))},
               {"RES1", text(smallResource("A"))},
               {"RES2", text(badEntrySize)},
               {"RES3", text(smallResource("C"))}},
              "vol.cnf",
              "--- Unpacking all 3 resource files from 'vol.cnf' (entrySize = 8):\n"
              "--- Unpacking resource file RES1:\n" +
                  smallResourceLine("A") + "--- Unpacking resource file RES2:\n",
              "unpackres: 'RES2' is malformed: entrySize == 0x1e does not hold\n", 2, {{"out/A", "A"}});
}

TEST_F(VolumeIndex, MissingMemoryForTheIndexStopsTheRun) {
    SKIP_ON_WINDOWS(windows_skip::kPosixLimits);
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "the sanitizer needs an unlimited address space";
    // The header asks for almost 4 GiB under a limit of 1 GiB. With no data after it the packed
    // size is 0, so the sizes are in order and differ, and the run gets as far as the allocation.
    expectRun({{"vol.cnf", text(withHeader(0xFFFFFFF0u, {}))}}, "vol.cnf", "",
              "unpackres: out of memory: cannot allocate buf\n", 2, {}, RunOptions{1ull << 30});
}

}  // namespace
