// The container writers: layout of the files they build, the choice
// between packed and stored, blocks kept as they stand, and the errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive_format.h"
#include "archive_writer.h"
#include "harness/in_place_unpacking.h"
#include "harness/packer_inputs.h"
#include "lzss_decoder.h"
#include "resource_format.h"
#include "resource_writer.h"
#include "reverse_packer.h"
#include "reverse_unpacker.h"
#include "byte_order.h"
#include "names.h"
#include "volume_format.h"
#include "volume_writer.h"

namespace {

// The tests below rely on how these two behave: the text must come out smaller when packed, and
// the random bytes must not, so that one file shows both choices.
const Bytes kText = packerInput("text", 3000);
const Bytes kRandom = packerInput("random", 500);

// --- Resource files ----------------------------------------------------------

std::vector<ResourceEntry> resourceTable(const Bytes& file) {
    // The header holds two big-endian words, the entry count and then the entry size, and the
    // table follows it directly. The count is taken from the file as it stands, so the callers
    // pass files that the writer has just built.
    std::vector<ResourceEntry> table;
    EXPECT_EQ(loadU16BE(file.data() + 2), kResourceEntrySize);
    for (std::size_t i = 0; i < loadU16BE(file.data()); ++i)
        table.push_back(parseResourceEntry(file.data() + kResourceHeaderSize + kResourceEntrySize * i));
    return table;
}

// Gives an entry's data back as a reader would get it: stored bytes as they lie, a packed block
// unpacked into a buffer of exactly unpackedSize bytes. When unpacking fails, the failure is
// recorded under the entry's name and the buffer is still returned, so the caller's own comparison
// runs as well.
Bytes resourceData(const Bytes& file, const ResourceEntry& entry) {
    const Bytes stored(file.begin() + entry.offset, file.begin() + entry.offset + entry.packedSize);
    if (entry.isStored()) return stored;
    Bytes out(entry.unpackedSize);
    ReverseUnpacker state;
    EXPECT_TRUE(unpack(state, stored.data(), entry.packedSize, out.data(), entry.unpackedSize)) << entry.name;
    return out;
}

TEST(ResourceWriter, PacksWhatShrinksStoresTheRestInEntryOrder) {
    const WriteResult written = writeResourceFile({resourceEntryFromData("TEXT.TXT", kText),
                                                   resourceEntryFromData("NOISE.BIN", kRandom),
                                                   resourceEntryFromData("EMPTY", {}),
                                                   resourceEntryFromData("ONE", {'x'})});
    ASSERT_TRUE(written.ok());
    const std::vector<ResourceEntry> table = resourceTable(written.file);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_LT(table[0].packedSize, kText.size());
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(table[i].isStored()) << table[i].name;
    std::uint32_t offset = kResourceHeaderSize + 4 * kResourceEntrySize;
    const std::vector<Bytes> data = {kText, kRandom, {}, {'x'}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].offset, offset);
        offset += table[i].packedSize;
        EXPECT_EQ(table[i].unpackedSize, data[i].size());
        EXPECT_EQ(resourceData(written.file, table[i]), data[i]);
    }
    EXPECT_EQ(written.file.size(), offset);
}

TEST(ResourceWriter, StoresWhenTheBlockIsNotStrictlySmaller) {
    // Find data whose block is exactly as long: such a block would read back
    // as stored data.
    for (std::size_t length = 1; length < 200; ++length) {
        Bytes data = packerInput("pattern", length, static_cast<std::uint32_t>(length));
        const WriteResult written = writeResourceFile({resourceEntryFromData("A", data)});
        ASSERT_TRUE(written.ok());
        const ResourceEntry entry = resourceTable(written.file)[0];
        EXPECT_TRUE(entry.isStored() || entry.packedSize < entry.unpackedSize);
        EXPECT_EQ(resourceData(written.file, entry), data);
    }
}

TEST(ResourceWriter, StoreOnlyPacksNothing) {
    const WriteResult written = writeResourceFile({resourceEntryFromData("TEXT.TXT", kText)}, {.storeOnly = true});
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(resourceTable(written.file)[0].isStored());
}

TEST(ResourceWriter, KeptBlocksAreCopiedAsTheyStand) {
    // A packed block with a wrong checksum stays exactly as it was.
    const Bytes damaged = hex("C0 05 87 04 00 18 58 48 C0 1D DF 4D 00 00 00 1E");
    const WriteResult written = writeResourceFile({resourceEntryFromStored("OLD.BIN", damaged, 30),
                                                   resourceEntryFromStored("PLAIN", {'a', 'b'}, 2)});
    ASSERT_TRUE(written.ok());
    const std::vector<ResourceEntry> table = resourceTable(written.file);
    EXPECT_EQ(table[0].packedSize, 16u);
    EXPECT_EQ(table[0].unpackedSize, 30u);
    EXPECT_EQ(Bytes(written.file.begin() + table[0].offset, written.file.begin() + table[0].offset + 16), damaged);
    EXPECT_EQ(resourceData(written.file, table[1]), (Bytes{'a', 'b'}));
}

// --- Archives ----------------------------------------------------------------

TEST(ArchiveWriter, CompressesWhatShrinksStoresTheRest) {
    const WriteResult written = writeArchive({archiveEntryFromData("TEXT.TXT", kText),
                                              archiveEntryFromData("NOISE.BIN", kRandom),
                                              archiveEntryFromData("EMPTY", {}),
                                              archiveEntryFromStored("KEPT.LZ", hex("03 00 00 00 FF 61 62 63"), true)});
    ASSERT_TRUE(written.ok());
    const Bytes& file = written.file;
    ASSERT_EQ(loadU16BE(file.data()), 0x0400);  // 4, little-endian
    const std::vector<Bytes> data = {kText, kRandom, {}, bytesOf("abc")};
    const std::vector<bool> compressed = {true, false, false, true};
    std::uint32_t offset = kArchiveHeaderSize + 4 * kArchiveRecordSize;
    for (std::size_t i = 0; i < 4; ++i) {
        const ArchiveRecord record = parseArchiveRecord(file.data() + kArchiveHeaderSize + kArchiveRecordSize * i);
        EXPECT_EQ(record.offset, offset);
        EXPECT_EQ(record.compressed, compressed[i]) << record.name;
        offset += record.size;
        const Bytes stored(file.begin() + record.offset, file.begin() + record.offset + record.size);
        if (record.compressed) {
            const LzssResult result = decodeLzss(stored.data(), record.size);
            EXPECT_EQ(Bytes(result.bytes.get(), result.bytes.get() + result.length), data[i]);
        } else {
            EXPECT_EQ(stored, data[i]);
        }
    }
    EXPECT_EQ(file.size(), offset);
    EXPECT_FALSE(parseArchiveRecord(writeArchive({archiveEntryFromData("T", kText)}, {.storeOnly = true}).file.data() +
                                    kArchiveHeaderSize)
                     .compressed);
}

// --- Volume index --------------------------------------------------------------

std::vector<std::string> volumeNames(std::size_t count) {
    // Gives RES0, RES1 and so on. Even with 500 names the longest, RES499, has six characters and
    // fits the index's name field of 8.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("RES" + std::to_string(i));
    return names;
}

// Builds the expected index by hand, so that the writer is not checked against itself: count and
// entry size as big-endian words, then one record per name, with the name in its first 8 bytes and
// zeros after it. For 40 names and an entrySize of 20 that makes 804 bytes, and the third name
// starts at byte 44. An entrySize below 8 would let the last name run past the buffer.
Bytes plainIndex(const std::vector<std::string>& names, std::uint16_t entrySize) {
    Bytes index(4 + std::size_t{entrySize} * names.size(), 0);
    storeU16BE(index.data(), static_cast<std::uint16_t>(names.size()));
    storeU16BE(index.data() + 2, entrySize);
    for (std::size_t i = 0; i < names.size(); ++i) storeNameInField(names[i], index.data() + 4 + entrySize * i, 8);
    return index;
}

TEST(VolumeWriter, PackedIndexUnpacksInPlaceAsTheReaderDoesIt) {
    for (const std::size_t count : {3u, 40u, 500u}) {
        for (const std::uint16_t entrySize : {8, 20, 64}) {
            const std::vector<std::string> names = volumeNames(count);
            const WriteResult written = writeVolumeIndex(names, entrySize);
            ASSERT_TRUE(written.ok());
            const Bytes& file = written.file;
            const Bytes index = plainIndex(names, entrySize);
            if (!hasVolumeMagic(file.data(), file.size())) {
                EXPECT_EQ(file, index);
                continue;
            }
            const std::uint32_t unpackedSize = loadU32BE(file.data() + 8);
            const std::uint32_t packedSize = loadU32BE(file.data() + 12);
            ASSERT_EQ(unpackedSize, index.size());
            ASSERT_LT(packedSize, unpackedSize);
            ASSERT_EQ(file.size(), 16 + packedSize);
            const InPlaceUnpacking inPlace = unpackInPlace(Bytes(file.begin() + 16, file.end()), unpackedSize);
            EXPECT_TRUE(inPlace.ok);
            EXPECT_EQ(inPlace.buffer, index) << count << " names, entrySize " << entrySize;
        }
    }
    // Forty names pack well; three do not.
    EXPECT_TRUE(hasVolumeMagic(writeVolumeIndex(volumeNames(40), 20).file.data(), 16));
    EXPECT_EQ(writeVolumeIndex(volumeNames(3), 8).file, plainIndex(volumeNames(3), 8));
    EXPECT_EQ(writeVolumeIndex(volumeNames(40), 20, {.storeOnly = true}).file, plainIndex(volumeNames(40), 20));
}

TEST(VolumeWriter, IndexIsPackedByAParseThatDoesNotOverwriteUnfetchedWords) {
    // 39 random bytes at the start, decoded last, then a repeated motif. In
    // the smallest block, the copy that writes position 39 comes when the
    // rest of the stream (a literal run of 39: 11 + 312 bits) still needs ten
    // words, so in place it overwrites byte 39 before the word at 36..39 is
    // fetched. On its own that block unpacks; in place the writer must use
    // another.
    Bytes index = packerInput("random", 39, 3);
    // Adds 66 bytes to the 39 random ones, which makes an index of 105 bytes.
    for (int i = 0; i < 22; ++i) index.insert(index.end(), {'A', 'B', 'C'});
    const ReversePackResult smallest = packReverse(index.data(), index.size());
    const InPlaceUnpacking smallestInPlace = unpackInPlace(smallest.block, index.size());
    // Guards the premise of the test. If the smallest block did unpack in place, the writer would
    // have no reason to choose another, and the checks below would pass without showing anything;
    // the test stops here instead.
    ASSERT_FALSE(smallestInPlace.ok && smallestInPlace.buffer == index);

    const Bytes file = volumeFileFromIndex(index);
    ASSERT_TRUE(hasVolumeMagic(file.data(), file.size()));
    const std::uint32_t packedSize = loadU32BE(file.data() + 12);
    // The writer must find another block that is still smaller than the index; falling back to the
    // plain index would be the wrong answer for this input.
    EXPECT_LT(packedSize, index.size());
    ASSERT_EQ(file.size(), 16 + packedSize);
    const InPlaceUnpacking inPlace = unpackInPlace(Bytes(file.begin() + 16, file.end()), index.size());
    EXPECT_TRUE(inPlace.ok);
    EXPECT_EQ(inPlace.buffer, index);
}

TEST(VolumeWriter, IndexThatCannotUnpackInPlaceIsStoredPlain) {
    // Random bytes cannot be packed smaller at all.
    const Bytes index = packerInput("random", 300, 8);
    // An empty result means that no usable block was found. The writer then returns the index
    // itself, with no header in front of it.
    EXPECT_TRUE(packIndexInPlace(index).empty());
    EXPECT_EQ(volumeFileFromIndex(index), index);
}

TEST(VolumeWriter, PlainIndexThatLooksPackedGoesBehindTheHeader) {
    // Count 0x4142 ("AB"), entrySize 0x4153 ("AS") and a first name "ECP"
    // make a plain index start with the magic; its first bytes are enough
    // to show the choice.
    const Bytes index = bytesOf("ABASECP0");
    const Bytes file = volumeFileFromIndex(index, {.storeOnly = true});
    // Both sizes are 8, the length of the index, since the body is the index unpacked; the whole
    // file is 24 bytes. The index has '0' where the header's magic ends in a zero byte, so seven
    // matching bytes are already enough to call for the header.
    Bytes expected = hex("41 42 41 53 45 43 50 00  00 00 00 08  00 00 00 08");
    expected.insert(expected.end(), index.begin(), index.end());
    EXPECT_EQ(file, expected);
    // One letter away from the magic, the index cannot be mistaken for a packed one and is written
    // without a header.
    const Bytes other = bytesOf("ABASECQ0");
    EXPECT_EQ(volumeFileFromIndex(other, {.storeOnly = true}), other);
}

// --- Errors ----------------------------------------------------------------------

struct BadInput {
    const char* what;
    std::vector<std::string> names;
    WriteProblem problem;
    // Counted from 0, while the message counts from 1: the name with the slash is entry 1 here and
    // "entry 2" in the text.
    std::size_t entry;
    std::string message;
};

// Decimal numbers are distinct, plain and short, at most five characters for 65536 names, so they
// fit all three formats and the count is the one thing left to refuse.
std::vector<std::string> manyNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(std::to_string(i));
    return names;
}

// The same checks in all three writers, with each format's name length.
TEST(ContainerWriters, BadNamesAndCountsAreRefusedWithNothingWritten) {
    const std::vector<BadInput> cases = {
        {"slash", {"A", "SUB/X.BIN"}, WriteProblem::NameNotPlain, 1, "entry 1 'SUB/X.BIN': name is not a plain file name"},
        {"backslash", {"A\\B"}, WriteProblem::NameNotPlain, 0, "entry 0 'A\\B': name is not a plain file name"},
        {"colon", {"C:X"}, WriteProblem::NameNotPlain, 0, "entry 0 'C:X': name is not a plain file name"},
        {"dot dot", {".."}, WriteProblem::NameNotPlain, 0, "entry 0 '..': name is not a plain file name"},
        {"empty", {"A", ""}, WriteProblem::NameNotPlain, 1, "entry 1 '': name is not a plain file name"},
        {"NUL inside", {std::string("A\0B", 3)}, WriteProblem::NameNotPlain, 0,
         std::string("entry 0 'A\0B': name is not a plain file name", 44)},
        {"duplicate", {"Abc", "X", "aBC"}, WriteProblem::DuplicateName, 2,
         "entry 2 'aBC': name is the same as that of entry 0"},
        {"too many", manyNames(65536), WriteProblem::TooManyEntries, 65535, "entry 65535 '65535': more than 65535 entries"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.what);
        std::vector<ResourceWriterEntry> resources;
        std::vector<ArchiveWriterEntry> archived;
        for (const std::string& name : bad.names) {
            resources.push_back(resourceEntryFromData(name, {'d'}));
            archived.push_back(archiveEntryFromData(name, {'d'}));
        }
        for (const WriteResult& result : {writeResourceFile(resources), writeArchive(archived),
                                          writeVolumeIndex(bad.names, 8)}) {
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(result.file.empty());
            EXPECT_EQ(result.error->problem, bad.problem);
            EXPECT_EQ(result.error->entry, bad.entry);
            EXPECT_EQ(result.error->message, bad.message);
        }
    }
}

TEST(ContainerWriters, NameLengthsFollowEachField) {
    struct Limit {
        const char* format;
        std::size_t longest;
        std::function<WriteResult(const std::string&)> write;
    };
    const std::vector<Limit> limits = {
        {"resource file", 13, [](const std::string& n) { return writeResourceFile({resourceEntryFromData(n, {})}); }},
        {"archive", 12, [](const std::string& n) { return writeArchive({archiveEntryFromData(n, {})}); }},
        {"volume index", 8, [](const std::string& n) { return writeVolumeIndex({n}, 8); }},
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.format);
        EXPECT_TRUE(limit.write(std::string(limit.longest, 'N')).ok());
        const WriteResult tooLong = limit.write(std::string(limit.longest + 1, 'N'));
        ASSERT_FALSE(tooLong.ok());
        EXPECT_TRUE(tooLong.file.empty());
        EXPECT_EQ(tooLong.error->problem, WriteProblem::NameTooLong);
        EXPECT_EQ(tooLong.error->message, "entry 0 '" + std::string(limit.longest + 1, 'N') +
                                              "': name is longer than " + std::to_string(limit.longest) +
                                              " characters");
    }
}

// The progress hook: called once per entry laid out, in entry order with
// the count done so far, and not past an entry that is refused.
TEST(ContainerWriters, EntryDoneCountsTheEntriesLaidOut) {
    struct Progress {
        const char* what;
        std::function<WriteResult(const std::function<void(std::size_t)>&)> write;
        std::vector<std::size_t> expected;
    };
    const std::vector<Progress> cases = {
        {"resource file",
         [](const auto& done) {
             return writeResourceFile({resourceEntryFromData("A", kText), resourceEntryFromStored("B", {'b'}, 1),
                                       resourceEntryFromData("C", {})},
                                      {.entryDone = done});
         },
         {1, 2, 3}},
        {"archive",
         [](const auto& done) {
             return writeArchive({archiveEntryFromData("A", kText), archiveEntryFromStored("B", {'b'}, false)},
                                 {.entryDone = done});
         },
         {1, 2}},
        {"resource file, kept block refused at entry 1",
         [](const auto& done) {
             return writeResourceFile({resourceEntryFromData("A", {}), resourceEntryFromStored("B", Bytes(2, 0), 1),
                                       resourceEntryFromData("C", {})},
                                      {.entryDone = done});
         },
         {1}},
        {"archive, names refused",
         [](const auto& done) {
             return writeArchive({archiveEntryFromData("A", kText), archiveEntryFromData("a", {})}, {.entryDone = done});
         },
         {}},
    };
    for (const Progress& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::size_t> calls;
        c.write([&calls](std::size_t done) { calls.push_back(done); });
        EXPECT_EQ(calls, c.expected);
    }
}

TEST(ContainerWriters, FormatSpecificRefusals) {
    const WriteResult longerThanUnpacked = writeResourceFile(
        {resourceEntryFromData("A", {}), resourceEntryFromStored("B", Bytes(20, 0), 19)});
    ASSERT_FALSE(longerThanUnpacked.ok());
    EXPECT_TRUE(longerThanUnpacked.file.empty());
    EXPECT_EQ(longerThanUnpacked.error->message, "entry 1 'B': stored block is longer than its unpackedSize");

    const WriteResult smallEntries = writeVolumeIndex({"A"}, 7);
    ASSERT_FALSE(smallEntries.ok());
    EXPECT_TRUE(smallEntries.file.empty());
    EXPECT_EQ(smallEntries.error->problem, WriteProblem::EntrySizeTooSmall);
    EXPECT_EQ(smallEntries.error->message, "entrySize 7 is below 8");
}

}  // namespace
