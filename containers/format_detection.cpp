#include "format_detection.h"

#include <array>
#include <cstring>
#include <string_view>

#include "archive_format.h"
#include "archive_reader.h"
#include "byte_order.h"
#include "names.h"
#include "packed_block_format.h"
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

// A plain volume index laid out as restool writes one: at least one entry,
// an entrySize of at least 8, exactly 4 + count x entrySize bytes, every
// name one the writer takes and the rest of each entry zero.
bool writtenPlainVolumeIndex(ByteView file) {
    if (file.size() < kVolumeIndexHeaderSize) return false;
    const std::size_t count = loadU16BE(file.data());
    const std::size_t entrySize = loadU16BE(file.data() + 2);
    if (count == 0 || entrySize < kVolumeNameField ||
        file.size() != kVolumeIndexHeaderSize + std::uint64_t{count} * entrySize)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = file.data() + kVolumeIndexHeaderSize + i * entrySize;
        if (!volumeNameAsWritten(entry)) return false;
        for (std::size_t b = kVolumeNameField; b < entrySize; ++b)
            if (entry[b] != 0) return false;
    }
    return true;
}

// The packed-index header's own numbers agree with each other and with the
// file: the stored data fits behind the header, and the unpacked size is
// neither below the stored size nor above what a packed block of that size
// can give. "ABASECP" at the start of anything else (an archive of 16961
// entries whose first name starts with "ASECP") is no header.
bool consistentVolumeHeader(ByteView file) {
    if (!hasVolumeMagic(file.data(), file.size()) || file.size() < kVolumeHeaderSize) return false;
    const std::uint32_t size = loadU32BE(file.data() + kVolumeMagicField);
    const std::uint32_t stored = loadU32BE(file.data() + 12);
    if (stored > file.size() - kVolumeHeaderSize || size < stored) return false;
    return size == stored || size <= maxPackedOutput(stored);
}

// A resource file or an archive that the detection takes as it stands: its
// reader reads it, an archive's every entry's data lies after its directory
// and inside the file, and one of no entries is only its header, as the
// writers write it (any bytes after an empty table belong to no entry: two
// zero bytes start many files that are not archives).
bool readsWholly(const Container& container, ByteView file) {
    if (container.entries.empty()) {
        return file.size() ==
               (container.format == ContainerFormat::Resource ? kResourceHeaderSize : kArchiveHeaderSize);
    }
    if (container.format == ContainerFormat::Archive) return archiveDataFollowsDirectory(container, file);
    return true;
}

// Files of kinds that are well known by their first bytes, for a file that
// no format fits wholly: named in the message instead of guessed at.
struct KnownKind {
    std::size_t at;          // where the magic bytes lie
    std::string_view magic;  // the bytes
    const char* kind;        // "a ZIP archive"
};

// "looks like a ZIP archive" and so on, or nothing.
std::optional<std::string> knownOtherKind(ByteView file) {
    using namespace std::string_view_literals;
    static const KnownKind kinds[] = {
        {0, "PK\x03\x04"sv, "a ZIP archive"},
        {0, "PK\x05\x06"sv, "a ZIP archive"},
        {0, "\x89PNG\r\n\x1A\n"sv, "a PNG image"},
        {0, "GIF87a"sv, "a GIF image"},
        {0, "GIF89a"sv, "a GIF image"},
        {0, "\xFF\xD8\xFF"sv, "a JPEG image"},
        {0, "%PDF-"sv, "a PDF document"},
        {0, "RIFF"sv, "a RIFF file (WAV, AVI)"},
        {0, "OggS"sv, "an Ogg stream"},
        {4, "ftyp"sv, "an MP4 or QuickTime file"},
        {0, "\x1F\x8B"sv, "a gzip file"},
        {0, "7z\xBC\xAF\x27\x1C"sv, "a 7-Zip archive"},
        {0, "\x7F" "ELF"sv, "an ELF executable"},
        {0, "MZ"sv, "a Windows or DOS executable"},
    };
    for (const KnownKind& known : kinds) {
        if (file.size() < known.at + known.magic.size()) continue;
        if (std::memcmp(file.data() + known.at, known.magic.data(), known.magic.size()) == 0)
            return std::string("looks like ") + known.kind + ", not a resource file, archive or volume index";
    }
    return std::nullopt;
}

// How far a file passes each format's checks, for a file that no format
// fits wholly. A resource file with a count above 0 scores 1 for its
// entrySize of 30 (a value the format fixes) and 1 for each entry, from the
// first, that lies wholly in the file with a plausible name and an
// unpackedSize not below its packedSize. An archive with a count above 0
// scores 1 for each record, from the first, that lies wholly in the file
// with a plausible name and data after its directory. A plain volume index
// with a count above 0 and an entrySize of at least 8 scores 1 for each
// entry, from the first, that lies wholly in the file with a plausible
// name. The first check that fails ends the count.
std::size_t resourceScore(ByteView file) {
    if (file.size() < kResourceHeaderSize || loadU16BE(file.data() + 2) != kResourceEntrySize) return 0;
    const std::size_t count = loadU16BE(file.data());
    if (count == 0) return 0;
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
const char* const kEmptyFile = "empty file";

Result<AnyContainer> readContainer(ContainerFormat format, ByteView file, const ScatteredRead& scattered) {
    switch (format) {
    case ContainerFormat::Resource: return asAny(readResourceFile(file));
    case ContainerFormat::Archive: return asAny(readArchive(file, scattered));
    case ContainerFormat::VolumeIndex: return asAny(readVolumeIndex(file));
    }
    return failure("no such format");
}

// The rules, in the order they are tried, are the table under "Format
// detection" in the README; each returns at its own line below.
Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format, const ScatteredRead& scattered) {
    if (file.size() == 0) return failure(kEmptyFile);
    if (format) return damaged(*format, readContainer(*format, file, scattered));
    if (isVolumeIndexName(localFileNameOf(fileName)))
        return damaged(ContainerFormat::VolumeIndex, asAny(readVolumeIndex(file)));
    if (consistentVolumeHeader(file)) {
        Result<VolumeIndex> index = readVolumeIndex(file);
        if (index) return std::move(*index);
    }
    Result<Container> resource = readResourceFile(file);
    if (resource && readsWholly(*resource, file)) return std::move(*resource);
    Result<Container> archive = readArchive(file, scattered);
    if (archive && readsWholly(*archive, file)) return std::move(*archive);
    if (writtenPlainVolumeIndex(file)) return damaged(ContainerFormat::VolumeIndex, asAny(readVolumeIndex(file)));
    if (hasVolumeMagic(file.data(), file.size()))
        return damaged(ContainerFormat::VolumeIndex, asAny(readVolumeIndex(file)));
    if (std::optional<std::string> kind = knownOtherKind(file)) return failure(std::move(*kind));

    // No format fits wholly: the one whose checks pass furthest is read (ties
    // go to the earlier in this list).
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

std::optional<ContainerFormat> formatForOutputName(const std::string& output) {
    const std::string name = foldNameCase(localFileNameOf(output));
    if (isVolumeIndexName(name)) return ContainerFormat::VolumeIndex;
    if (name.size() > 4 && name.ends_with(".ARC")) return ContainerFormat::Archive;
    if (name.size() > 4 && name.ends_with(".RES")) return ContainerFormat::Resource;
    return std::nullopt;
}
