// The container writers: layout of the files they build, the choice
// between packed and stored, blocks kept as they stand, and the errors.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "archive_format.h"
#include "byte_order.h"
#include "container_writer.h"
#include "format_detection.h"
#include "lzss_decoder.h"
#include "names.h"
#include "resource_format.h"
#include "reverse_packer.h"
#include "reverse_unpacker.h"
#include "support/in_place_unpacking.h"
#include "support/packer_inputs.h"
#include "volume_format.h"
#include "volume_writer.h"

namespace {

// Two inputs chosen for how they behave under packing: the 3000 bytes of text shrink in both the
// resource and the archive format, while the 500 random bytes shrink in neither and end up stored.
// The tests below depend on that split, so a change to the kind or length can empty them of
// meaning.
const Bytes kText = packerInput("text", 3000);
const Bytes kRandom = packerInput("random", 500);

// --- Resource files ----------------------------------------------------------

std::vector<ResourceEntry> resourceTable(const Bytes& file) {
    // Reads the table back from the finished bytes: a big-endian 16-bit count at offset 0, the
    // entry size at offset 2, then the records one after another. A helper that returns a value
    // cannot use an ASSERT macro, hence EXPECT here.
    std::vector<ResourceEntry> table;
    EXPECT_EQ(loadU16BE(file.data() + 2), kResourceEntrySize);
    for (std::size_t i = 0; i < loadU16BE(file.data()); ++i)
        table.push_back(parseResourceEntry(file.data() + kResourceHeaderSize + kResourceEntrySize * i));
    return table;
}

// Gives the original data of one entry, so that stored and packed entries compare alike. It does
// no bounds check: the entry's offset and packedSize must lie inside `file`. A failed unpack is
// recorded as a test failure, and the buffer is still returned.
Bytes resourceData(const Bytes& file, const ResourceEntry& entry) {
    const Bytes stored(file.begin() + entry.offset, file.begin() + entry.offset + entry.packedSize);
    if (entry.isStored()) return stored;
    Bytes out(entry.unpackedSize);
    ReverseUnpacker state;
    EXPECT_TRUE(unpack(state, stored.data(), entry.packedSize, out.data(), entry.unpackedSize)) << entry.name;
    return out;
}

// Covers both outcomes for fresh data, with the two sizes where packing has nothing to gain: zero
// bytes and one byte.
TEST(ResourceWriter, PacksWhatShrinksStoresTheRestInEntryOrder) {
    const WriteResult written = writeContainer(ContainerFormat::Resource,
                                               {entryFromData("TEXT.TXT", kText), entryFromData("NOISE.BIN", kRandom),
                                                entryFromData("EMPTY", {}), entryFromData("ONE", {'x'})});
    // Must be an ASSERT: the lines below dereference the result, which holds a file only on
    // success.
    ASSERT_TRUE(written.ok());
    const std::vector<ResourceEntry> table = resourceTable(*written);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_LT(table[0].packedSize, kText.size());
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(table[i].isStored()) << table[i].name;
    // The running offset starts right after the header and the four records. Adding each
    // packedSize gives the place where the next block has to begin, so a gap, an overlap or
    // another order shows at the first entry it touches.
    std::uint32_t offset = kResourceHeaderSize + 4 * kResourceEntrySize;
    const std::vector<Bytes> data = {kText, kRandom, {}, {'x'}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].offset, offset);
        offset += table[i].packedSize;
        EXPECT_EQ(table[i].unpackedSize, data[i].size());
        EXPECT_EQ(resourceData(*written, table[i]), data[i]);
    }
    // The last block ends the file; no padding or trailer follows it.
    EXPECT_EQ(written->size(), offset);
}

TEST(ResourceWriter, StoresWhenTheBlockIsNotStrictlySmaller) {
    // Find data whose block is exactly as long: such a block would read back
    // as stored data.
    for (std::size_t length = 1; length < 200; ++length) {
        // The length doubles as the seed, so each of the 199 rounds gets data of its own and the
        // sweep has a chance to meet a block exactly as long as its input.
        Bytes data = packerInput("pattern", length, static_cast<std::uint32_t>(length));
        const WriteResult written = writeContainer(ContainerFormat::Resource, {entryFromData("A", data)});
        ASSERT_TRUE(written.ok());
        const ResourceEntry entry = resourceTable(*written)[0];
        // Equal sizes are what marks an entry as stored, so a packed entry needs packedSize
        // strictly below unpackedSize. The comparison of the data after it catches a packed block
        // that was written at equal length and then read as plain bytes.
        EXPECT_TRUE(entry.isStored() || entry.packedSize < entry.unpackedSize);
        EXPECT_EQ(resourceData(*written, entry), data);
    }
}

TEST(ResourceWriter, StoreOnlyPacksNothing) {
    // The same text packs in the first test, so it is the option, not the data, that leaves it
    // stored here.
    const WriteResult written =
        writeContainer(ContainerFormat::Resource, {entryFromData("TEXT.TXT", kText)}, {.storeOnly = true});
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(resourceTable(*written)[0].isStored());
}

TEST(ResourceWriter, KeptBlocksAreCopiedAsTheyStand) {
    // A packed block with a wrong checksum stays exactly as it was.
    const Bytes damaged = hex("C0 05 87 04 00 18 58 48 C0 1D DF 4D 00 00 00 1E");
    // The writer succeeds although the first block would not unpack: a kept block is not decoded
    // on the way in. Its method and its unpackedSize, 30, are taken from the caller.
    const WriteResult written =
        writeContainer(ContainerFormat::Resource, {entryFromStored("OLD.BIN", damaged, EntryMethod::Packed, 30),
                                                   entryFromStored("PLAIN", {'a', 'b'}, EntryMethod::Stored, 2)});
    ASSERT_TRUE(written.ok());
    const Bytes& file = *written;
    const std::vector<ResourceEntry> table = resourceTable(file);
    // 16 is the length of the block handed in and 30 the size stated with it; neither comes from
    // decoding.
    EXPECT_EQ(table[0].packedSize, 16u);
    EXPECT_EQ(table[0].unpackedSize, 30u);
    // Compares raw bytes instead of going through resourceData, which would report a failure for a
    // block with a wrong checksum.
    EXPECT_EQ(Bytes(file.begin() + table[0].offset, file.begin() + table[0].offset + 16), damaged);
    EXPECT_EQ(resourceData(file, table[1]), (Bytes{'a', 'b'}));
}

// The table bytes no reader looks at come back as the kept record holds
// them: the name field after its NUL (while the name is the record's) and
// the unused field; a kept block longer than its unpackedSize (a damaged
// entry) is copied with both sizes as they were.
TEST(ResourceWriter, UnreadTableBytesAndDamagedSizesStandAsGiven) {
    // A block of 20 bytes that claims to unpack to 19. Fresh data could not produce this pair,
    // since a block that is not smaller is stored instead; for a kept entry both numbers must pass
    // through.
    NewEntry odd = entryFromStored("ODD.BIN", Bytes(20, 7), EntryMethod::Packed, 19);
    odd.keptRecord = hex("4F 44 44 2E 42 49 4E 00 41 42 43 44 45 46 00 00 00 00 00 00 00 00 00 00 00 00 DE AD BE EF");
    NewEntry renamed = entryFromData("NEW", {'n'});
    // The record starts with ODD.BIN while the entry is called NEW. The writer therefore fills the
    // name field from the new name and pads it with zeros, yet still takes over the last four
    // bytes.
    renamed.keptRecord = odd.keptRecord;  // another name's record: its name field is not kept
    const WriteResult written = writeContainer(ContainerFormat::Resource, {entryFromData("A", {'a'}), odd, renamed});
    ASSERT_TRUE(written.ok());
    const Bytes& file = *written;
    const std::vector<ResourceEntry> table = resourceTable(file);
    // Bytes 14 to 25 of the kept record are all zero, and the sizes still read back as 20 and 19.
    // They come from the entry, not from its old record.
    EXPECT_EQ(table[1].packedSize, 20u);
    EXPECT_EQ(table[1].unpackedSize, 19u);
    EXPECT_EQ(Bytes(file.begin() + table[1].offset, file.begin() + table[1].offset + 20), Bytes(20, 7));
    // Bytes [from, to) of the table record of entry i.
    const auto part = [&](std::size_t i, std::size_t from, std::size_t to) {
        // A record is 30 bytes: the name field is bytes 0 to 13 and the unused field bytes 26 to
        // 29. The range is half-open, so part(i, 26, 30) gives the last four.
        const auto at = file.begin() + kResourceHeaderSize + kResourceEntrySize * i;
        return Bytes(at + from, at + to);
    };
    // An entry without a kept record gets zeros in the unused field.
    EXPECT_EQ(part(0, 26, 30), Bytes(4, 0));
    EXPECT_EQ(part(1, 0, 14), hex("4F 44 44 2E 42 49 4E 00 41 42 43 44 45 46"));
    EXPECT_EQ(part(1, 26, 30), hex("DE AD BE EF"));
    // The letters ABCDEF that follow the NUL in the old record must not survive behind the new,
    // shorter name.
    EXPECT_EQ(part(2, 0, 14), hex("4E 45 57 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(part(2, 26, 30), hex("DE AD BE EF"));
}

TEST(VolumeWriter, UnreadEntryBytesStandAfterTheName) {
    NewEntry one = entryFromData("ONE", {});
    // Two bytes more than an entry of 12 bytes has room for.
    one.keptRecord = hex("4F 4E 45 00 58 59 00 00 01 02 03 04 05 06");
    NewEntry two = entryFromData("TWO.RES", {});
    // Nine bytes, three short of the entry size of 12, so this one shows the padding where the
    // first shows the cut.
    two.keptRecord = hex("54 57 4F 2E 52 45 53 00 09");
    const WriteResult written =
        writeContainer(ContainerFormat::VolumeIndex, {one, two}, {.storeOnly = true, .entrySize = 12});
    ASSERT_TRUE(written.ok());
    // Count 2, entry size 12, then two entries of 12 bytes. The first keeps 12 of its 14 record
    // bytes and drops 05 06; the second keeps its nine and ends in three zeros. storeOnly is set
    // so that the index stays readable as plain bytes.
    EXPECT_EQ(*written, hex("00 02 00 0C 4F 4E 45 00 58 59 00 00 01 02 03 04 54 57 4F 2E 52 45 53 00 09 00 00 00"));
}

// An archive's flag byte reads as compressed when it is not zero: a kept
// LZSS block keeps its own flag.
TEST(ArchiveWriter, KeptRecordKeepsItsFlagAndNamePadding) {
    // The block is 8 bytes long for 3 bytes of data. It is kept as it is, since the rule that a
    // block must be smaller applies to fresh data.
    NewEntry lz = entryFromStored("B.TXT", hex("03 00 00 00 F7 61 62 63"), EntryMethod::Lzss, 3);
    lz.keptRecord = hex("42 2E 54 58 54 00 5A 5A 00 00 00 00 00 08 00 00 00 18 00 00 00 80");
    const WriteResult written = writeContainer(ContainerFormat::Archive, {lz});
    ASSERT_TRUE(written.ok());
    // The size and offset in the kept record already fit a file with this single entry, so the
    // whole 22-byte record can be compared, not just the flag and the bytes after the name.
    EXPECT_EQ(Bytes(written->begin() + kArchiveHeaderSize, written->begin() + kArchiveHeaderSize + kArchiveRecordSize),
              hex("42 2E 54 58 54 00 5A 5A 00 00 00 00 00 08 00 00 00 18 00 00 00 80"));
}

// --- Archives ----------------------------------------------------------------

TEST(ArchiveWriter, CompressesWhatShrinksStoresTheRest) {
    // Three fresh entries, for which the writer chooses, and a kept LZSS block, for which it does
    // not: that one stays compressed although its 8 bytes are more than the 3 it decodes to.
    const WriteResult written = writeContainer(
        ContainerFormat::Archive,
        {entryFromData("TEXT.TXT", kText), entryFromData("NOISE.BIN", kRandom), entryFromData("EMPTY", {}),
         entryFromStored("KEPT.LZ", hex("03 00 00 00 FF 61 62 63"), EntryMethod::Lzss, 3)});
    ASSERT_TRUE(written.ok());
    const Bytes& file = *written;
    ASSERT_EQ(loadU16BE(file.data()), 0x0400);  // 4, little-endian
    const std::vector<Bytes> data = {kText, kRandom, {}, bytesOf("abc")};
    const std::vector<bool> compressed = {true, false, false, true};
    // As in the resource test, blocks must follow the table in entry order without gaps; here the
    // record's `size` is the length as it lies in the file.
    std::uint32_t offset = kArchiveHeaderSize + 4 * kArchiveRecordSize;
    for (std::size_t i = 0; i < 4; ++i) {
        const ArchiveRecord record = parseArchiveRecord(file.data() + kArchiveHeaderSize + kArchiveRecordSize * i);
        EXPECT_EQ(record.offset, offset);
        EXPECT_EQ(record.compressed, compressed[i]) << record.name;
        offset += record.size;
        const Bytes stored(file.begin() + record.offset, file.begin() + record.offset + record.size);
        // The record's flag decides how the bytes are read back, and the line above has already
        // checked that flag against the expected choice. A wrong flag is thus reported on its own
        // before the data comparison fails.
        if (record.compressed) {
            const LzssResult result = decodeLzss(stored.data(), record.size);
            EXPECT_EQ(Bytes(result.bytes.get(), result.bytes.get() + result.length), data[i]);
        } else {
            EXPECT_EQ(stored, data[i]);
        }
    }
    EXPECT_EQ(file.size(), offset);
    // The text that compresses above must come out uncompressed once storeOnly is set.
    const WriteResult stored =
        writeContainer(ContainerFormat::Archive, {entryFromData("T", kText)}, {.storeOnly = true});
    ASSERT_TRUE(stored.ok());
    EXPECT_FALSE(parseArchiveRecord(stored->data() + kArchiveHeaderSize).compressed);
}

// --- Volume index --------------------------------------------------------------

std::vector<std::string> volumeNames(std::size_t count) {
    // Names such as RES0 and RES499. The largest count used is 500, so they have at most six
    // characters and fit the eight a volume index allows.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("RES" + std::to_string(i));
    return names;
}

// The volume index that lists `names`; its file, or none on an error.
WriteResult writeVolumeIndex(const std::vector<std::string>& names, ContainerWriteOptions options) {
    // An index holds names and no file contents, so the entries are given empty data.
    std::vector<NewEntry> entries;
    for (const std::string& name : names) entries.push_back(entryFromData(name, {}));
    return writeContainer(ContainerFormat::VolumeIndex, entries, options);
}

// Builds the expected index by hand, apart from the writer: big-endian count and entry size, then
// one zero-filled entry per name with the name in its first 8 bytes. Three names at entry size 8
// give 4 + 3 * 8 = 28 bytes. An entrySize below 8 would let the last name run past the buffer.
Bytes plainIndex(const std::vector<std::string>& names, std::uint16_t entrySize) {
    Bytes index(4 + std::size_t{entrySize} * names.size(), 0);
    storeU16BE(index.data(), static_cast<std::uint16_t>(names.size()));
    storeU16BE(index.data() + 2, entrySize);
    for (std::size_t i = 0; i < names.size(); ++i) storeNameInField(names[i], index.data() + 4 + entrySize * i, 8);
    return index;
}

// The unpacked index and its packed block share one buffer when read, so a block that unpacks
// correctly into separate memory may still destroy its own unread input. Every packed file made
// here is therefore unpacked in place.
TEST(VolumeWriter, PackedIndexUnpacksInPlaceAsTheReaderDoesIt) {
    for (const std::size_t count : {3u, 40u, 500u}) {
        for (const std::uint16_t entrySize : {8, 20, 64}) {
            const std::vector<std::string> names = volumeNames(count);
            const WriteResult written = writeVolumeIndex(names, {.entrySize = entrySize});
            ASSERT_TRUE(written.ok());
            const Bytes& file = *written;
            const Bytes index = plainIndex(names, entrySize);
            // Without the magic the file has to be the plain index, byte for byte. The loop
            // accepts either form for a given size; the checks after it fix which form two of the
            // sizes must take, so the loop cannot pass with nothing packed.
            if (!hasVolumeMagic(file.data(), file.size())) {
                EXPECT_EQ(file, index);
                continue;
            }
            // After the 8-byte magic come the unpacked and the packed size, both big-endian
            // 32-bit, and the block starts at byte 16.
            const std::uint32_t unpackedSize = loadU32BE(file.data() + 8);
            const std::uint32_t packedSize = loadU32BE(file.data() + 12);
            ASSERT_EQ(unpackedSize, index.size());
            ASSERT_LT(packedSize, unpackedSize);
            // Checked before the slice from byte 16 is taken, so that the block handed on has
            // exactly the length the header states.
            ASSERT_EQ(file.size(), 16 + packedSize);
            const InPlaceUnpacking inPlace = unpackInPlace(Bytes(file.begin() + 16, file.end()), unpackedSize);
            EXPECT_TRUE(inPlace.ok);
            EXPECT_EQ(inPlace.buffer, index) << count << " names, entrySize " << entrySize;
        }
    }
    // Forty names pack well; three do not.
    EXPECT_TRUE(hasVolumeMagic(writeVolumeIndex(volumeNames(40), {.entrySize = 20})->data(), 16));
    // 28 plain bytes: a few short names at the smallest entry size leave nothing to gain.
    EXPECT_EQ(*writeVolumeIndex(volumeNames(3), {.entrySize = 8}), plainIndex(volumeNames(3), 8));
    // The same forty names that are packed two checks above stay plain under storeOnly.
    EXPECT_EQ(*writeVolumeIndex(volumeNames(40), {.storeOnly = true, .entrySize = 20}),
              plainIndex(volumeNames(40), 20));
}

TEST(VolumeWriter, IndexIsPackedByAParseThatDoesNotOverwriteUnfetchedWords) {
    // 39 random bytes at the start, decoded last, then a repeated motif. In
    // the smallest block, the copy that writes position 39 comes when the
    // rest of the stream (a literal run of 39: 11 + 312 bits) still needs ten
    // words, so in place it overwrites byte 39 before the word at 36..39 is
    // fetched. On its own that block unpacks; in place the writer must use
    // another.
    Bytes index = packerInput("random", 39, 3);
    // 22 rounds of three bytes bring the index to 39 + 66 = 105 bytes. The case depends on these
    // exact lengths and on the seed.
    for (int i = 0; i < 22; ++i) index.insert(index.end(), {'A', 'B', 'C'});
    const ReversePackResult smallest = packReverse(index.data(), index.size());
    const InPlaceUnpacking smallestInPlace = unpackInPlace(smallest.block, index.size());
    // Guards the premise. Unpacking may fail outright or end with wrong bytes, and either will do.
    // If a change to the packer made its smallest block work in place, the rest would prove
    // nothing, so the test stops here and asks for new input.
    ASSERT_FALSE(smallestInPlace.ok && smallestInPlace.buffer == index);

    const Bytes file = volumeFileFromIndex(index);
    // Falling back to a plain index would also be readable, but is not accepted: the writer has to
    // find another block that is still smaller than the 105 bytes.
    ASSERT_TRUE(hasVolumeMagic(file.data(), file.size()));
    const std::uint32_t packedSize = loadU32BE(file.data() + 12);
    EXPECT_LT(packedSize, index.size());
    ASSERT_EQ(file.size(), 16 + packedSize);
    const InPlaceUnpacking inPlace = unpackInPlace(Bytes(file.begin() + 16, file.end()), index.size());
    EXPECT_TRUE(inPlace.ok);
    EXPECT_EQ(inPlace.buffer, index);
}

TEST(VolumeWriter, IndexThatCannotUnpackInPlaceIsStoredPlain) {
    // Random bytes cannot be packed smaller at all.
    const Bytes index = packerInput("random", 300, 8);
    // An empty result means that no usable block exists. volumeFileFromIndex then returns the
    // index itself, without a header.
    EXPECT_TRUE(packIndexInPlace(index).empty());
    EXPECT_EQ(volumeFileFromIndex(index), index);
}

TEST(VolumeWriter, PlainIndexThatLooksPackedGoesBehindTheHeader) {
    // Count 0x4142 ("AB"), entrySize 0x4153 ("AS") and a first name "ECP"
    // make a plain index start with the magic; its first bytes are enough
    // to show the choice.
    const Bytes index = bytesOf("ABASECP0");
    // storeOnly would normally give back the bare index. Here that would begin with the magic and
    // be taken for a packed file, so a header is put in front even though nothing is packed.
    const Bytes file = volumeFileFromIndex(index, {.storeOnly = true});
    // Both sizes are 8, the length of the index, which follows unchanged and makes the file 24
    // bytes. The header's eighth byte is 00 where the index has the character 0, so the likeness
    // that triggers this lies in the first seven bytes.
    Bytes expected = hex("41 42 41 53 45 43 50 00  00 00 00 08  00 00 00 08");
    expected.insert(expected.end(), index.begin(), index.end());
    EXPECT_EQ(file, expected);
    // One letter off, Q for P, and the index is written bare again.
    const Bytes other = bytesOf("ABASECQ0");
    EXPECT_EQ(volumeFileFromIndex(other, {.storeOnly = true}), other);
}

// --- Errors ----------------------------------------------------------------------

struct BadInput {
    const char* what;
    std::vector<std::string> names;
    WriteProblem problem;
    // Counts from 0, while the message counts from 1: index 1 is reported as "entry 2".
    std::size_t entry;
    std::string message;
};

// The names 0 to 65535 are short, plain and distinct, so the count is the one rule that a list of
// 65536 breaks.
std::vector<std::string> manyNames(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(std::to_string(i));
    return names;
}

// The same checks in all three writers, with each format's name length.
TEST(ContainerWriters, BadNamesAndCountsAreRefusedWithNothingWritten) {
    // For a duplicate, the later entry is blamed and the earlier one named; Abc and aBC clash
    // because letter case is ignored. With too many entries the blame falls on index 65535, the
    // first past the limit. The strings with a NUL inside need an explicit length, 3 for the name
    // and 44 for the message, or they would end at the NUL.
    const std::vector<BadInput> cases = {
        {"slash",
         {"A", "SUB/X.BIN"},
         WriteProblem::NameNotPlain,
         1,
         "entry 2 'SUB/X.BIN': name is not a plain file name"},
        {"backslash", {"A\\B"}, WriteProblem::NameNotPlain, 0, "entry 1 'A\\B': name is not a plain file name"},
        {"colon", {"C:X"}, WriteProblem::NameNotPlain, 0, "entry 1 'C:X': name is not a plain file name"},
        {"dot dot", {".."}, WriteProblem::NameNotPlain, 0, "entry 1 '..': name is not a plain file name"},
        {"empty", {"A", ""}, WriteProblem::NameNotPlain, 1, "entry 2 '': name is not a plain file name"},
        {"NUL inside",
         {std::string("A\0B", 3)},
         WriteProblem::NameNotPlain,
         0,
         std::string("entry 1 'A\0B': name is not a plain file name", 44)},
        {"duplicate",
         {"Abc", "X", "aBC"},
         WriteProblem::DuplicateName,
         2,
         "entry 3 'aBC': name is the same as that of entry 1"},
        {"too many", manyNames(65536), WriteProblem::TooManyEntries, 65535,
         "entry 65536 '65535': more than 65535 entries"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.what);
        std::vector<NewEntry> entries;
        for (const std::string& name : bad.names) entries.push_back(entryFromData(name, {'d'}));
        for (const ContainerFormat format :
             {ContainerFormat::Resource, ContainerFormat::Archive, ContainerFormat::VolumeIndex}) {
            const WriteResult result = writeContainer(format, entries);
            // An ASSERT, because a successful result has no reason to read; the format's key tells
            // which of the three writers let the input through.
            ASSERT_FALSE(result.ok()) << formatKey(format);
            EXPECT_EQ(result.reason().problem, bad.problem);
            EXPECT_EQ(result.reason().entry, bad.entry);
            EXPECT_EQ(result.reason().message, bad.message);
        }
    }
}

TEST(ContainerWriters, NameLengthsFollowEachField) {
    struct Limit {
        ContainerFormat format;
        std::size_t longest;
    };
    // The resource name field has 14 bytes, so 13 characters leave room for a NUL. In a volume
    // index the limit equals the 8-byte field, and a name of full length stands there without a
    // terminator.
    const std::vector<Limit> limits = {
        {ContainerFormat::Resource, 13}, {ContainerFormat::Archive, 12}, {ContainerFormat::VolumeIndex, 8}};
    for (const Limit& limit : limits) {
        SCOPED_TRACE(formatKey(limit.format));
        const auto write = [&](std::size_t length) {
            return writeContainer(limit.format, {entryFromData(std::string(length, 'N'), {})});
        };
        // Tests both sides of the limit: the longest name is accepted, and one character more is
        // refused.
        EXPECT_TRUE(write(limit.longest).ok());
        const WriteResult tooLong = write(limit.longest + 1);
        ASSERT_FALSE(tooLong.ok());
        EXPECT_EQ(tooLong.reason().problem, WriteProblem::NameTooLong);
        EXPECT_EQ(tooLong.reason().message, "entry 1 '" + std::string(limit.longest + 1, 'N') +
                                                "': name is longer than " + std::to_string(limit.longest) +
                                                " characters");
    }
}

// The progress hook: called once per entry laid out, in entry order with
// the count done so far, and not past an entry that is refused.
TEST(ContainerWriters, EntryDoneCountsTheEntriesLaidOut) {
    struct Progress {
        const char* what;
        ContainerFormat format;
        std::vector<NewEntry> entries;
        // The values the hook receives, in order: 1 after the first entry, 2 after the second.
        std::vector<std::size_t> expected;
    };
    // The two refusals differ in when they happen. The kept block of 2^32 unpacked bytes is
    // refused during layout, after A has been counted, so one call is seen and C is never reached.
    // A and a clash by name, which is checked before any layout, so there is no call although the
    // first entry is sound.
    const std::vector<Progress> cases = {
        {"resource file",
         ContainerFormat::Resource,
         {entryFromData("A", kText), entryFromStored("B", {'b'}, EntryMethod::Stored, 1), entryFromData("C", {})},
         {1, 2, 3}},
        {"archive",
         ContainerFormat::Archive,
         {entryFromData("A", kText), entryFromStored("B", {'b'}, EntryMethod::Stored, 1)},
         {1, 2}},
        {"resource file, kept block refused at entry 1",
         ContainerFormat::Resource,
         {entryFromData("A", {}), entryFromStored("B", Bytes(2, 0), EntryMethod::Packed, std::uint64_t{1} << 32),
          entryFromData("C", {})},
         {1}},
        {"archive, names refused", ContainerFormat::Archive, {entryFromData("A", kText), entryFromData("a", {})}, {}},
    };
    for (const Progress& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so counts do not carry over. The result of the write is
        // discarded because the refusals are tested elsewhere; the calls alone matter here.
        std::vector<std::size_t> calls;
        (void)writeContainer(c.format, c.entries, {.entryDone = [&calls](std::size_t done) { calls.push_back(done); }});
        EXPECT_EQ(calls, c.expected);
    }
}

// What one format's table cannot hold, each refused at the entry it
// concerns.
TEST(ContainerWriters, FormatSpecificRefusals) {
    struct Refusal {
        const char* what;
        ContainerFormat format;
        std::vector<NewEntry> entries;
        // Passed to the writer in every case; the resource and archive cases carry 8, the smallest
        // value that is accepted.
        std::uint16_t entrySize;  // of a volume index
        WriteProblem problem;
        std::string message;
    };
    // 2^32 is one more than the largest 32-bit size, 4294967295. The LZSS block sits second,
    // behind a valid entry, to show that the message names the entry concerned. An entrySize of 7
    // cannot hold the 8-byte name field; that fault belongs to the whole index, so its message
    // names no entry.
    const std::vector<Refusal> cases = {
        {"unpackedSize past 32 bits",
         ContainerFormat::Resource,
         {entryFromStored("BIG", Bytes(20, 0), EntryMethod::Packed, std::uint64_t{1} << 32)},
         8,
         WriteProblem::TooLarge,
         "entry 1 'BIG': unpackedSize is larger than 4294967295 bytes"},
        {"an LZSS block in a resource file",
         ContainerFormat::Resource,
         {entryFromData("A", {}), entryFromStored("B.LZ", hex("03 00 00 00 FF 61 62 63"), EntryMethod::Lzss, 3)},
         8,
         WriteProblem::StoredBlockMismatch,
         "entry 2 'B.LZ': kept block is lzss, which this format does not store"},
        {"a packed block in an archive",
         ContainerFormat::Archive,
         {entryFromStored("P", hex("C0 05 87 04 00 18 58 48 C0 1D DF 4C 00 00 00 1E"), EntryMethod::Packed, 30)},
         8,
         WriteProblem::StoredBlockMismatch,
         "entry 1 'P': kept block is packed, which this format does not store"},
        {"volume index entrySize below 8",
         ContainerFormat::VolumeIndex,
         {entryFromData("A", {})},
         7,
         WriteProblem::EntrySizeTooSmall,
         "entrySize 7 is below 8"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const WriteResult written = writeContainer(c.format, c.entries, {.entrySize = c.entrySize});
        // Records the failure and goes on with the next case; an ASSERT would leave the test and
        // hide the remaining ones. The reason must not be read from a successful result.
        if (written.ok()) {
            ADD_FAILURE() << "written";
            continue;
        }
        EXPECT_EQ(written.reason().problem, c.problem);
        EXPECT_EQ(written.reason().message, c.message);
    }
}

// --- Reading back and naming -------------------------------------------------

// The check a new container passes before it is written: each way the bytes
// can differ from what was asked for, found and named.
TEST(ContainerWriters, ReadBackFindsWhatDiffers) {
    const Bytes packedBlock = hex("C0 05 87 04 00 18 58 48 C0 1D DF 4C 00 00 00 1E");  // "ABC" x 10
    // One fresh and one kept entry, because the two are checked differently: fresh data must
    // decode to what was given, a kept block must have the same bytes and method.
    const std::vector<NewEntry> resource = {entryFromData("A", kText),
                                            entryFromStored("K", packedBlock, EntryMethod::Packed, 30)};
    const std::vector<NewEntry> archive = {entryFromData("A", kText), entryFromData("B", bytesOf("b"))};
    const std::vector<NewEntry> index = {entryFromData("ONE.RES", {}), entryFromData("TWO.RES", {})};
    // Takes the list by value, so the shared lists above stay as they are and each case differs
    // from them in one entry.
    const auto changed = [](std::vector<NewEntry> entries, std::size_t at, NewEntry entry) {
        entries[at] = std::move(entry);
        return entries;
    };
    const auto plusOne = [](std::vector<NewEntry> entries) {
        entries.push_back(entryFromData("MORE", {}));
        return entries;
    };
    // A case writes one list, may damage the file, then checks it against a second list. A
    // difference comes either from the lists or from the damage, so each message can be traced to
    // a single cause.
    struct ReadBack {
        const char* what;
        ContainerFormat format;
        std::vector<NewEntry> written;
        std::vector<NewEntry> checked;
        std::size_t cutTo;                  // bytes of the file kept
        std::optional<std::size_t> flipAt;  // a byte of the file changed (bit 4)
        // Empty when the container must read back without a complaint.
        std::optional<std::string> problem;
    };
    // Larger than any file, so that the min below leaves the length alone.
    const std::size_t whole = std::numeric_limits<std::size_t>::max();
    // Two records are counted because the `resource` list has two entries; the cases with a single
    // entry work out their own positions. The flip at firstBlock + 1 lands inside the packed text
    // of A.
    const std::size_t firstBlock = kResourceHeaderSize + 2 * kResourceEntrySize;  // where entry A's block lies
    // The kept block given as Stored has the right bytes and still fails, because 16 bytes for 30
    // read back as packed. The cut at 15 bytes past the table leaves the 16-byte block one short.
    // The flip at byte 21 of a record falls between the name field and the unused field, so the
    // name still matches and the entry itself is what fails.
    const std::vector<ReadBack> cases = {
        {"resource file as written", ContainerFormat::Resource, resource, resource, whole, std::nullopt, std::nullopt},
        {"archive as written", ContainerFormat::Archive, archive, archive, whole, std::nullopt, std::nullopt},
        {"volume index as written", ContainerFormat::VolumeIndex, index, index, whole, std::nullopt, std::nullopt},
        {"another count", ContainerFormat::Archive, archive, plusOne(archive), whole, std::nullopt,
         "the new container reads back with another entry count"},
        {"another name", ContainerFormat::Resource, resource, changed(resource, 0, entryFromData("Z", kText)), whole,
         std::nullopt, "entry 1 'Z' reads back under another name"},
        {"a volume index, another name", ContainerFormat::VolumeIndex, index,
         changed(index, 1, entryFromData("SIX.RES", {})), whole, std::nullopt,
         "entry 2 'SIX.RES' reads back under another name"},
        {"a kept block, other bytes", ContainerFormat::Resource, resource,
         changed(resource, 1, entryFromStored("K", Bytes(16, 0), EntryMethod::Packed, 30)), whole, std::nullopt,
         "entry 2 'K' does not keep its stored bytes"},
        {"a kept block, another method", ContainerFormat::Resource, resource,
         changed(resource, 1, entryFromStored("K", packedBlock, EntryMethod::Stored, 30)), whole, std::nullopt,
         "entry 2 'K' does not keep its stored bytes"},
        {"fresh data, other bytes", ContainerFormat::Archive, archive,
         changed(archive, 1, entryFromData("B", bytesOf("c"))), whole, std::nullopt,
         "entry 2 'B' does not decode to its data"},
        {"fresh data whose block fails", ContainerFormat::Resource, resource, resource, whole, firstBlock + 1,
         "entry 1 'A' does not decode to its data"},
        // No bytes come from a failed entry, and none were asked for: only
        // the result tells.
        {"empty data whose entry fails",
         ContainerFormat::Resource,
         {entryFromData("E", {})},
         {entryFromData("E", {})},
         whole,
         kResourceHeaderSize + 21,
         "entry 1 'E' does not decode to its data"},
        {"a kept block cut off",
         ContainerFormat::Resource,
         {resource[1]},
         {resource[1]},
         kResourceHeaderSize + kResourceEntrySize + 15,
         std::nullopt,
         "entry 1 'K' does not keep its stored bytes"},
        {"a file cut short", ContainerFormat::Resource, resource, resource, 1, std::nullopt,
         "the new container does not read back: too short for a resource file header (1 bytes)"},
    };
    for (const ReadBack& c : cases) {
        SCOPED_TRACE(c.what);
        WriteResult written = writeContainer(c.format, c.written);
        ASSERT_TRUE(written.ok());
        Bytes file = std::move(*written);
        // The min lets resize shorten the file but never lengthen it; passing `whole` straight to
        // resize would ask for an impossible size.
        file.resize(std::min(file.size(), c.cutTo));
        // Done after the cut, so a position has to lie within what is left of the file.
        if (c.flipAt) file[*c.flipAt] ^= 0x10;
        // Compares optionals: an unexpected complaint fails as surely as a missing or different
        // one.
        EXPECT_EQ(readBackProblem(c.format, file, c.checked), c.problem);
    }
}

// A name that says nothing gives no format: create asks for --format.
TEST(ContainerWriters, OutputNameGivesTheFormat) {
    using F = ContainerFormat;
    // Only the part after the last slash counts, so dir.arc/new.res is a resource file. The
    // endings .arc and .res need something before them, while vol.cnf must be the whole name. A
    // backslash does not separate directories here, which is why x\vol.cnf gives nothing. Letter
    // case is ignored throughout.
    const std::vector<std::pair<std::string, std::optional<F>>> cases = {
        {"new.arc", F::Archive},       {"DIR/NEW.ARC", F::Archive},      {"x.Arc", F::Archive},
        {".arc", std::nullopt},        {"new.arc.bak", std::nullopt},    {"dir.arc/new.res", F::Resource},
        {"vol.cnf", F::VolumeIndex},   {"data/VOL.CNF", F::VolumeIndex}, {"x\\vol.cnf", std::nullopt},
        {"vol.cnf.old", std::nullopt}, {"new.res", F::Resource},         {"X.Res", F::Resource},
        {".res", std::nullopt},        {"archive", std::nullopt},        {"new.zip", std::nullopt},
    };
    for (const auto& [name, format] : cases) {
        const std::optional<F> given = formatForOutputName(name);
        // Compared as text, with "none" for no format, so that a failure prints readable keys.
        EXPECT_EQ(std::string(given ? formatKey(*given) : "none"), std::string(format ? formatKey(*format) : "none"))
            << name;
    }
}

}  // namespace
