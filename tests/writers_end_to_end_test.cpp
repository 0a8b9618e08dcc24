// Containers written by the library, read back by the built programs: every
// entry comes out byte for byte with "ok", and nothing else is printed or
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "harness/packer_inputs.h"
#include "harness/program_run.h"
#include "resource_format.h"
#include "resource_writer.h"
#include "byte_order.h"
#include "volume_writer.h"

namespace fs = std::filesystem;

namespace {

using Files = Tree;

// Round-trip tests: a fixed set of named data goes through the library's writers, the result is
// saved in a scratch directory, and the built unpackres or unarchive program reads it back. Each
// test compares the program's output, its status and the whole directory tree with what the data
// predict. The resource and archive tests do this twice, once with packing allowed and once with
// storeOnly, in a new directory each time so that no output of the first pass can stand in for one
// of the second.
struct Content {
    std::string name;
    Bytes data;
};

// Every kind of data, at sizes around the coders' limits.
std::vector<Content> contents() {
    // The list is built anew on each call, once for the writer and again for the expected files,
    // so packerInput has to return the same bytes for the same arguments. Names must be unique, as
    // each becomes a file in one directory, and fit the archive's 13-byte name field; the longest
    // here has 11 characters.
    return {
        {"EMPTY.BIN", {}},
        {"ONE.BIN", {'x'}},
        {"TEXT.TXT", packerInput("text", 70000)},
        {"RANDOM.BIN", packerInput("random", 5000)},
        {"RUNS.BIN", packerInput("runs", 4096)},
        {"PATTERN.DAT", packerInput("pattern", 4097)},
        {"SPACES", Bytes(300, ' ')},
    };
}

// The lines unpackres prints for the resource file `file`, in table order.
std::string unpackLines(const Bytes& file, const std::string& directory) {
    std::string lines;
    // The count is the big-endian number at the start of the file, and the sizes come from the
    // written table because the packed size depends on the coder. Nothing here checks the file's
    // length, so callers first assert that writing succeeded.
    for (std::size_t i = 0; i < loadU16BE(file.data()); ++i) {
        const ResourceEntry entry = parseResourceEntry(file.data() + kResourceHeaderSize + kResourceEntrySize * i);
        lines += "unpacking '" + directory + "/" + entry.name + "' ... ok, packedSize " +
                 std::to_string(entry.packedSize) + " unpackedSize " + std::to_string(entry.unpackedSize) + "\n";
    }
    return lines;
}

TEST(WrittenContainers, ResourceFilesUnpackWithOkForEveryEntry) {
    for (const bool storeOnly : {false, true}) {
        SCOPED_TRACE(storeOnly ? "stored" : "packed");
        std::vector<ResourceWriterEntry> entries;
        for (const Content& content : contents()) entries.push_back(resourceEntryFromData(content.name, content.data));
        const WriteResult written = writeResourceFile(entries, {.storeOnly = storeOnly});
        ASSERT_TRUE(written.ok());

        ScratchDir dir;
        writeFile(dir / "data.res", written.file);
        fs::create_directory(dir / "out");
        // The mode follows from the argument's name: "data.res" is not "vol.cnf", so it is
        // unpacked as a single resource file.
        const ProgramResult result = runProgram(UNPACKRES_PATH, {"data.res", "out"}, dir.path());
        EXPECT_EQ(result.out, unpackLines(written.file, "out"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        Files expected = {{"data.res", text(written.file)}, {"out", TreeNode::directory()}};
        for (const Content& content : contents()) expected["out/" + content.name] = text(content.data);
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

TEST(WrittenContainers, ArchivesExtractEveryEntry) {
    for (const bool storeOnly : {false, true}) {
        SCOPED_TRACE(storeOnly ? "stored" : "compressed");
        std::vector<ArchiveWriterEntry> entries;
        for (const Content& content : contents()) entries.push_back(archiveEntryFromData(content.name, content.data));
        const WriteResult written = writeArchive(entries, {.storeOnly = storeOnly});
        ASSERT_TRUE(written.ok());

        ScratchDir dir;
        writeFile(dir / "data.arc", written.file);
        // unarchive takes no output directory and extracts into its working directory, so the
        // entries appear beside data.arc and no out/ is expected.
        const ProgramResult result = runProgram(UNARCHIVE_PATH, {"data.arc"}, dir.path());
        std::string lines;
        Files expected = {{"data.arc", text(written.file)}};
        // The printed lines carry no sizes, so they follow from the names alone, in the order the
        // entries were given to the writer.
        for (const Content& content : contents()) {
            lines += "Extracting \"" + content.name + "\"\n";
            expected[content.name] = text(content.data);
        }
        EXPECT_EQ(result.out, lines);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// A packed vol.cnf that lists forty resource files, each written by the
// library too; the reader unpacks the index in place.
TEST(WrittenContainers, PackedVolumeIndexListsEveryResourceFile) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("RES" + std::to_string(i));
    const WriteResult index = writeVolumeIndex(names, 20);
    ASSERT_TRUE(index.ok());
    // A plain index would begin with its count, so these seven letters show that the writer put
    // the header in front. Without this check the test could pass on a plain index and leave the
    // unpacking untried.
    ASSERT_EQ(std::string(index.file.begin(), index.file.begin() + 7), "ABASECP");

    ScratchDir dir;
    writeFile(dir / "vol.cnf", index.file);
    fs::create_directory(dir / "out");
    Files expected = {{"vol.cnf", text(index.file)}, {"out", TreeNode::directory()}};
    std::string lines = "--- Unpacking all 40 resource files from 'vol.cnf' (entrySize = 20):\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // All forty resource files unpack into the same out/, so each needs an entry name of its
        // own, "0.TXT" to "39.TXT", or later files would overwrite earlier ones.
        const std::string entryName = std::to_string(i) + ".TXT";
        // Lengths grow from 100 to 100 + 37 * 39 = 1543, so no two files have the same content and
        // a mix-up between them shows.
        const Bytes data = packerInput("text", 100 + 37 * i, static_cast<std::uint32_t>(i));
        const WriteResult resource = writeResourceFile({resourceEntryFromData(entryName, data)});
        ASSERT_TRUE(resource.ok());
        writeFile(dir / names[i], resource.file);
        expected[names[i]] = text(resource.file);
        expected["out/" + entryName] = text(data);
        // Lines are gathered in index order, which is the order in which the program has to work
        // through the files.
        lines += "--- Unpacking resource file " + names[i] + ":\n" + unpackLines(resource.file, "out");
    }
    const ProgramResult result = runProgram(UNPACKRES_PATH, {"vol.cnf", "out"}, dir.path());
    EXPECT_EQ(result.out, lines);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(snapshot(dir.path()), expected);
}

}  // namespace
