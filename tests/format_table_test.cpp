// The table of container formats: what a row can get wrong that the
// programs' tests would show only far from the row (a key that does not
// name its format, a new file's name taken for another format, a decode
// bound that is not the one of the format's own coder, the flag of a
// format that lists other files).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "container_writer.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "format_table.h"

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
    EXPECT_EQ(formatKeyList(", ", " or "), "res, arc or vol");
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
