// The table of container formats: what a row can get wrong that the
// programs' tests would show only far from the row (a key that does not
// name its format, a new file's name taken for another format, a decode
// bound that is not the one of the format's own coder, the flag of a
// format that lists other files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "container_writer.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "format_table.h"
#include "stream_extent.h"

namespace {

constexpr ContainerFormat kEveryFormat[] = {ContainerFormat::Resource, ContainerFormat::Archive,
                                            ContainerFormat::VolumeIndex};

TEST(FormatTable, EveryFormatHasOneRowWhoseKeyNamesIt) {
    ASSERT_EQ(allFormats().size(), std::size(kEveryFormat));
    std::set<std::string> keys;
    std::set<std::string> descriptions;
    for (const ContainerFormat format : kEveryFormat) {
        const FormatTraits& traits = formatTraits(format);
        EXPECT_EQ(traits.format, format);
        EXPECT_EQ(formatFromKey(formatKey(format)), format) << formatKey(format);
        keys.insert(traits.key);
        descriptions.insert(traits.description);
    }
    EXPECT_EQ(keys.size(), std::size(kEveryFormat));
    EXPECT_EQ(descriptions.size(), std::size(kEveryFormat));
    EXPECT_EQ(formatFromKey(""), std::nullopt);
    EXPECT_EQ(formatFromKey("RES"), std::nullopt);
    // The command line's choices and hints, in the table's order.
    EXPECT_EQ(formatKeys(), (std::vector<std::string>{"res", "arc", "vol"}));
    EXPECT_EQ(formatKeyList(), "res, arc or vol");
    EXPECT_EQ(formatKeyList("|", "|"), "res|arc|vol");
}

TEST(FormatTable, OutputNameRuleOfEachRow) {
    const struct {
        const char* name;
        std::optional<ContainerFormat> format;
    } cases[] = {
        {"vol.cnf", ContainerFormat::VolumeIndex},
        {"Vol.CNF", ContainerFormat::VolumeIndex},
        {"game/data/VOL.CNF", ContainerFormat::VolumeIndex},
        {"xvol.cnf", std::nullopt},
        {"vol.cnf.bak", std::nullopt},
        {"a.arc", ContainerFormat::Archive},
        {"SOUNDS.Arc", ContainerFormat::Archive},
        {".arc", std::nullopt},
        {"arc", std::nullopt},
        {"x.res.arc", ContainerFormat::Archive},
        {"b.res", ContainerFormat::Resource},
        {"dir.arc/B.RES", ContainerFormat::Resource},
        {".RES", std::nullopt},
        {"data.bin", std::nullopt},
        {"res", std::nullopt},
    };
    for (const auto& each : cases) EXPECT_EQ(formatForOutputName(each.name), each.format) << each.name;
}

// A file of each format that its writer writes reads back as that format
// through the same row, and holds entries' data exactly when the row says
// it does not list other files.
TEST(FormatTable, EachRowReadsWhatItsWriterWrites) {
    for (const FormatTraits& traits : allFormats()) {
        SCOPED_TRACE(traits.key);
        const WriteResult written = traits.write({entryFromData("A.BIN", {'h', 'e', 'l', 'l', 'o'})}, {});
        ASSERT_TRUE(written);
        const Result<AnyContainer> read = traits.read(ByteView(*written), {});
        ASSERT_TRUE(read) << read.reason();
        EXPECT_EQ(formatOf(*read), traits.format);
        EXPECT_EQ(std::holds_alternative<VolumeIndex>(*read), traits.listsOtherFiles);
    }
}

// A stream of each format, as its writer writes it, is wanted to its last
// byte, and no further when its format is given (told from its bytes, the
// other formats' tables may reach further).
TEST(FormatTable, EachRowsStreamReachEndsWithItsContainer) {
    const std::vector<std::uint8_t> data(3000, 'x');
    for (const FormatTraits& traits : allFormats()) {
        SCOPED_TRACE(traits.key);
        const WriteResult written = traits.write({entryFromData("A.BIN", data), entryFromData("B.BIN", {'b'})}, {});
        ASSERT_TRUE(written);
        std::vector<std::uint8_t> stream = *written;
        const std::size_t size = stream.size();
        stream.resize(size + 100, 0);  // what follows it in the stream
        EXPECT_GE(bytesWantedFromStream("data.bin", ByteView(stream)), size);
        EXPECT_EQ(bytesWantedFromStream("data.bin", ByteView(stream), traits.format), size);
    }
    // The name that gives a format trusts the table as that format's: a
    // plain index whose name holds a control byte, which a stream not told
    // its format is not read for.
    std::vector<std::uint8_t> index(4 + 64, 0);
    const std::string header(
        "\x00\x01\x00\x40"
        "A\x01",
        6);
    std::copy(header.begin(), header.end(), index.begin());
    EXPECT_EQ(bytesWantedFromStream("game/Vol.Cnf", ByteView(index)), index.size());
}

void storeU32BE(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void storeU32LE(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Every record of the archive whose count `file` starts with points at
// `offset` with `size` bytes, its name left as the bytes are.
void pointArchiveRecords(std::vector<std::uint8_t>& file, std::uint32_t offset, std::uint32_t size) {
    const std::size_t count = file[0] | (std::size_t{file[1]} << 8);
    for (std::size_t i = 0; i < count; ++i) {
        storeU32LE(file, 2 + 22 * i + 13, size);
        storeU32LE(file, 2 + 22 * i + 17, offset);
    }
}

// Files that the rules of two formats both take: the rule of the lower
// number in the README's table decides, whichever rows the rules are in.
TEST(FormatTable, RulesOfTwoFormatsThatBothTakeAFileGoByTheirNumbers) {
    // Rule 4 before rule 6: a consistent packed-index header (sizes equal,
    // a plain index of no entries behind it) that is also the count of an
    // archive of 16961 records, every one's data after the directory.
    const std::uint32_t directoryEnd = 2 + 16961 * 22;
    std::vector<std::uint8_t> indexAndArchive(directoryEnd + 256, 0);
    std::copy_n("ABASECP", 7, indexAndArchive.begin());
    pointArchiveRecords(indexAndArchive, directoryEnd, 0);
    const auto stored = static_cast<std::uint32_t>(indexAndArchive.size() - 16);
    storeU32BE(indexAndArchive, 8, stored);
    storeU32BE(indexAndArchive, 12, stored);  // its low byte is record 0's size too
    storeU32LE(indexAndArchive, 2 + 17, directoryEnd);

    // Rule 5 before rule 6: a resource file of one entry whose first bytes,
    // read little-endian, count 256 archive records, all after them.
    std::vector<std::uint8_t> resourceAndArchive(2 + 256 * 22 + 64, 0);
    resourceAndArchive[1] = 0x01;
    resourceAndArchive[3] = 0x1E;
    pointArchiveRecords(resourceAndArchive, 2 + 256 * 22, 64);

    // Rule 5 before rule 7: a plain index of entry size 30 as the writer
    // lays it out is a resource file of one entry too.
    std::vector<std::uint8_t> resourceAndIndex(4 + 30, 0);
    const std::string header(
        "\x00\x01\x00\x1E"
        "A.RES",
        9);
    std::copy(header.begin(), header.end(), resourceAndIndex.begin());

    const struct {
        const char* what;
        const std::vector<std::uint8_t>& file;
        ContainerFormat taken;
        ContainerFormat alsoWhole;
    } cases[] = {
        {"packed-index header over an archive", indexAndArchive, ContainerFormat::VolumeIndex,
         ContainerFormat::Archive},
        {"resource file over an archive", resourceAndArchive, ContainerFormat::Resource, ContainerFormat::Archive},
        {"resource file over a plain index", resourceAndIndex, ContainerFormat::Resource, ContainerFormat::VolumeIndex},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const ByteView file(each.file);
        const Result<AnyContainer> other = readContainer(each.alsoWhole, file);
        ASSERT_TRUE(other) << other.reason();
        if (const Container* container = std::get_if<Container>(&*other)) {
            ASSERT_FALSE(container->entries.empty());
            for (const ContainerEntry& entry : container->entries) ASSERT_FALSE(entry.dataOutsideFile);
        }
        const Result<AnyContainer> detected = readContainerFile("data.bin", file);
        ASSERT_TRUE(detected) << detected.reason();
        EXPECT_EQ(formatOf(*detected), each.taken);
    }
}

// The bound of each format is the one of its own coder: what its writer's
// best-packed data (zeros, a volume index of names and zeros) decodes to
// stays under it and reaches more than half of it, which the other coder's
// bound, about ten times apart, allows neither way.
TEST(FormatTable, DecodeBoundIsTheFormatsOwnCoders) {
    const std::vector<std::uint8_t> zeros(1 << 16, 0);
    for (const ContainerFormat format : {ContainerFormat::Resource, ContainerFormat::Archive}) {
        const FormatTraits& traits = formatTraits(format);
        SCOPED_TRACE(traits.key);
        const WriteResult written = writeContainer(format, {entryFromData("ZEROS.BIN", zeros)});
        ASSERT_TRUE(written);
        const ByteView file(*written);
        const Result<AnyContainer> read = readContainer(format, file);
        ASSERT_TRUE(read);
        const ContainerEntry& entry = std::get<Container>(*read).entries.at(0);
        ASSERT_NE(entry.method, EntryMethod::Stored);
        const DecodedEntry decoded = decodeEntry(file, entry);
        ASSERT_EQ(decoded.result, EntryResult::Ok);
        ASSERT_EQ(decoded.bytes.size(), zeros.size());
        const std::uint64_t bound = traits.mostDecodedFrom(entry.storedSize);
        EXPECT_LE(decoded.bytes.size(), bound);
        EXPECT_GT(decoded.bytes.size() * 2, bound);
    }
    // A packed volume index, mostly the zeros after each name.
    std::vector<NewEntry> listed;
    for (const char* name : {"A.RES", "B.RES", "C.RES", "D.RES"}) listed.push_back(entryFromData(name, {}));
    ContainerWriteOptions options;
    options.entrySize = 4096;
    const WriteResult index = writeContainer(ContainerFormat::VolumeIndex, listed, options);
    ASSERT_TRUE(index);
    const Result<AnyContainer> read = readContainer(ContainerFormat::VolumeIndex, ByteView(*index));
    ASSERT_TRUE(read);
    const VolumeIndex& volume = std::get<VolumeIndex>(*read);
    ASSERT_TRUE(volume.packed);
    const std::uint64_t bound = formatTraits(ContainerFormat::VolumeIndex).mostDecodedFrom(volume.storedSize);
    EXPECT_LE(volume.size, bound);
    EXPECT_GT(std::uint64_t{volume.size} * 2, bound);
}

}  // namespace
