#include "format_detection.h"

#include <array>

#include "archive_format.h"
#include "archive_reader.h"
#include "byte_order.h"
#include "names.h"
#include "resource_format.h"
#include "resource_reader.h"
#include "volume_format.h"
#include "volume_reader.h"

namespace {

template <typename Read>
Result<AnyContainer> asAny(Result<Read> read) {
    if (!read) return failure(read.reason());
    return std::move(*read);
}

Result<AnyContainer> damaged(ContainerFormat format, Result<AnyContainer> read) {
    if (read) return read;
    return failure(std::string("damaged ") + formatDescription(format) + ": " + read.reason());
}

// A name field as the writers fill it: 1 or more printable ASCII bytes
// other than a space, a plain file name, and ended by a NUL inside the
// field unless `nulOptional` (a volume index's 8 bytes may be all name).
bool plausibleName(const std::uint8_t* field, std::size_t fieldSize, bool nulOptional) {
    std::size_t length = 0;
    while (length < fieldSize && field[length] != 0) {
        if (field[length] <= 0x20 || field[length] >= 0x7F) return false;
        ++length;
    }
    if (length == fieldSize && !nulOptional) return false;
    return isPlainFileName(nameInField(field, fieldSize));
}

// How far a file passes each format's checks, for a file that neither a
// resource file nor an archive fits wholly. A resource file scores 1 for
// its entrySize of 30 (a value the format fixes) and 1 for each entry,
// from the first, that lies wholly in the file with a plausible name and an
// unpackedSize not below its packedSize. An archive with a count above 0 scores 1 for each record,
// from the first, that lies wholly in the file with a plausible name and
// data after its directory. A plain volume index with a count above 0 and
// an entrySize of at least 8 scores 1 for each entry, from the first, that
// lies wholly in the file with a plausible name. The first check that fails
// ends the count.
std::size_t resourceScore(ByteView file) {
    if (file.size() < kResourceHeaderSize || loadU16BE(file.data() + 2) != kResourceEntrySize) return 0;
    const std::size_t count = loadU16BE(file.data());
    std::size_t score = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kResourceHeaderSize + i * kResourceEntrySize;
        if (at + kResourceEntrySize > file.size()) break;
        const ResourceEntry entry = parseResourceEntry(file.data() + at);
        if (!plausibleName(file.data() + at, kResourceNameField, false) || entry.unpackedSize < entry.packedSize)
            break;
        ++score;
    }
    return score;
}

std::size_t archiveScore(ByteView file) {
    if (file.size() < kArchiveHeaderSize) return 0;
    const std::size_t count = loadU16LE(file.data());
    const std::uint64_t directoryEnd = kArchiveHeaderSize + std::uint64_t{count} * kArchiveRecordSize;
    std::size_t score = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kArchiveHeaderSize + i * kArchiveRecordSize;
        if (at + kArchiveRecordSize > file.size()) break;
        const ArchiveRecord record = parseArchiveRecord(file.data() + at);
        if (!plausibleName(file.data() + at, kArchiveNameField, false) || record.offset < directoryEnd) break;
        ++score;
    }
    return score;
}

std::size_t plainVolumeScore(ByteView file) {
    if (file.size() < kVolumeIndexHeaderSize) return 0;
    const std::size_t count = loadU16BE(file.data());
    const std::size_t entrySize = loadU16BE(file.data() + 2);
    if (entrySize < kVolumeNameField) return 0;
    std::size_t score = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kVolumeIndexHeaderSize + i * entrySize;
        if (at + entrySize > file.size()) break;
        if (!plausibleName(file.data() + at, kVolumeNameField, true)) break;
        ++score;
    }
    return score;
}

}  // namespace

const char* const kNotAContainer = "not a resource file, archive or volume index";

Result<AnyContainer> readContainer(ContainerFormat format, ByteView file, const ScatteredRead& scattered) {
    switch (format) {
    case ContainerFormat::Resource: return asAny(readResourceFile(file));
    case ContainerFormat::Archive: return asAny(readArchive(file, scattered));
    case ContainerFormat::VolumeIndex: return asAny(readVolumeIndex(file));
    }
    return failure("no such format");
}

Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format, const ScatteredRead& scattered) {
    if (format) return damaged(*format, readContainer(*format, file, scattered));
    if (hasVolumeMagic(file.data(), file.size()) || isVolumeIndexName(localFileNameOf(fileName)))
        return damaged(ContainerFormat::VolumeIndex, asAny(readVolumeIndex(file)));
    Result<Container> resource = readResourceFile(file);
    if (resource) return std::move(*resource);
    Result<Container> archive = readArchive(file, scattered);
    if (archive && archiveDataFollowsDirectory(*archive, file)) return std::move(*archive);

    // No format fits wholly: the one whose checks pass furthest is read (ties
    // go to the earlier in this list). A plain volume index restool wrote is
    // found here: its reader checks no names, so it reads.
    const std::array<std::pair<ContainerFormat, std::size_t>, 3> scores{{
        {ContainerFormat::Resource, resourceScore(file)},
        {ContainerFormat::Archive, archiveScore(file)},
        {ContainerFormat::VolumeIndex, plainVolumeScore(file)},
    }};
    std::pair<ContainerFormat, std::size_t> best = scores[0];
    for (const auto& score : scores)
        if (score.second > best.second) best = score;
    if (best.second == 0) return failure(kNotAContainer);
    return damaged(best.first, readContainer(best.first, file, scattered));
}

ContainerFormat formatForOutputName(const std::string& output) {
    const std::string name = foldNameCase(localFileNameOf(output));
    if (isVolumeIndexName(name)) return ContainerFormat::VolumeIndex;
    if (name.size() > 4 && name.ends_with(".ARC")) return ContainerFormat::Archive;
    return ContainerFormat::Resource;
}
