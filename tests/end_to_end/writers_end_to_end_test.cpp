// Containers written by the library, read back by the built programs: every
// entry comes out byte for byte with "ok", and nothing else is printed or
// written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "container_writer.h"
#include "resource_format.h"
#include "support/packer_inputs.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

using Files = Tree;

struct Content {
    std::string name;
    Bytes data;
};

// Every kind of data, at sizes around the coders' limits.
std::vector<Content> contents() {
    // The tests call this again to build what they expect, so it must give the same bytes each
    // time. The sizes include nothing at all, a single byte, 4096 and one more, and 70000, which
    // is past 65536.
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
    // The sizes come from the file's own table, because how small an entry gets is the packer's
    // choice. These lines therefore do not prove the sizes right; the comparison of the extracted
    // files does.
    std::string lines;
    for (std::size_t i = 0; i < loadU16BE(file.data()); ++i) {
        // Entries follow the header at a fixed step, so entry i is found without reading those
        // before it.
        const ResourceEntry entry = parseResourceEntry(file.data() + kResourceHeaderSize + kResourceEntrySize * i);
        lines += "unpacking '" + directory + "/" + entry.name + "' ... ok, packedSize " +
                 std::to_string(entry.packedSize) + " unpackedSize " + std::to_string(entry.unpackedSize) + "\n";
    }
    return lines;
}

TEST(WrittenContainers, ResourceFilesUnpackWithOkForEveryEntry) {
    for (const bool storeOnly : {false, true}) {
        SCOPED_TRACE(storeOnly ? "stored" : "packed");
        std::vector<NewEntry> entries;
        for (const Content& content : contents()) entries.push_back(entryFromData(content.name, content.data));
        const WriteResult written = writeContainer(ContainerFormat::Resource, entries, {.storeOnly = storeOnly});
        // Has to come before the result is dereferenced, and stops the test if nothing was
        // written.
        ASSERT_TRUE(written.ok());
        const Bytes& file = *written;

        // A new directory for each pass, so the stored run cannot pass on files left by the packed
        // one.
        ScratchDir dir;
        writeFile(dir / "data.res", file);
        fs::create_directory(dir / "out");
        const ProgramResult result = runProgram(UNPACKRES_PATH, {"data.res", "out"}, dir.path());
        EXPECT_EQ(result.out, unpackLines(file, "out"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        Files expected = {{"data.res", text(file)}, {"out", TreeNode::directory()}};
        // The expected bytes are the original data, not anything read from the container, so an
        // error shared by writer and table would still show.
        for (const Content& content : contents()) expected["out/" + content.name] = text(content.data);
        EXPECT_EQ(snapshot(dir.path()), expected);
    }
}

// unarchive gets no output directory: the entries land in the working directory, next to data.arc.
// Its lines carry only names, so they can be built from the contents, in the order the entries
// were given to the writer.
TEST(WrittenContainers, ArchivesExtractEveryEntry) {
    for (const bool storeOnly : {false, true}) {
        SCOPED_TRACE(storeOnly ? "stored" : "compressed");
        std::vector<NewEntry> entries;
        for (const Content& content : contents()) entries.push_back(entryFromData(content.name, content.data));
        const WriteResult written = writeContainer(ContainerFormat::Archive, entries, {.storeOnly = storeOnly});
        ASSERT_TRUE(written.ok());

        ScratchDir dir;
        writeFile(dir / "data.arc", *written);
        const ProgramResult result = runProgram(UNARCHIVE_PATH, {"data.arc"}, dir.path());
        std::string lines;
        Files expected = {{"data.arc", text(*written)}};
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
    std::vector<NewEntry> listing;
    for (int i = 0; i < 40; ++i) {
        names.push_back("RES" + std::to_string(i));
        // Only the name matters for an index, so the entry has no data. The longest, such as
        // RES39, has 5 characters and fits the 8 name bytes.
        listing.push_back(entryFromData(names.back(), {}));
    }
    // Unpacked, the index is 4 + 40 * 20 = 804 bytes, mostly zero padding.
    const WriteResult index = writeContainer(ContainerFormat::VolumeIndex, listing, {.entrySize = 20});
    ASSERT_TRUE(index.ok());
    // Makes sure that the writer chose the form with a header; a plain index would be read as
    // well, and the test would no longer cover unpacking.
    ASSERT_EQ(std::string(index->begin(), index->begin() + 7), "ABASECP");

    ScratchDir dir;
    writeFile(dir / "vol.cnf", *index);
    fs::create_directory(dir / "out");
    Files expected = {{"vol.cnf", text(*index)}, {"out", TreeNode::directory()}};
    std::string lines = "--- Unpacking all 40 resource files from 'vol.cnf' (entrySize = 20):\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // All forty files unpack into the same out, so the entry names must differ or one would
        // overwrite another.
        const std::string entryName = std::to_string(i) + ".TXT";
        // Lengths go from 100 to 1543 bytes in steps of 37, so no two files hold the same data and
        // a mix-up between them shows.
        const Bytes data = packerInput("text", 100 + 37 * i, static_cast<std::uint32_t>(i));
        const WriteResult resource = writeContainer(ContainerFormat::Resource, {entryFromData(entryName, data)});
        ASSERT_TRUE(resource.ok());
        writeFile(dir / names[i], *resource);
        expected[names[i]] = text(*resource);
        expected["out/" + entryName] = text(data);
        // The lines are gathered in index order, the order in which the single run below must work
        // through the files.
        lines += "--- Unpacking resource file " + names[i] + ":\n" + unpackLines(*resource, "out");
    }
    const ProgramResult result = runProgram(UNPACKRES_PATH, {"vol.cnf", "out"}, dir.path());
    EXPECT_EQ(result.out, lines);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(snapshot(dir.path()), expected);
}

}  // namespace
