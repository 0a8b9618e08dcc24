#include "stream_extent.h"

#include <algorithm>

#include "archive_format.h"
#include "byte_order.h"
#include "names.h"
#include "resource_format.h"
#include "volume_format.h"

namespace {

// Enough of any file to tell its format: the packed-index header, the
// longest magic of a well-known kind.
constexpr std::uint64_t kBytesToTellTheFormat = kVolumeHeaderSize;

// A name field holds no control byte before its NUL (or its end).
bool nameLikeField(const std::uint8_t* field, std::size_t fieldSize) {
    for (std::size_t i = 0; i < fieldSize && field[i] != 0; ++i)
        if (field[i] < 0x20) return false;
    return field[0] != 0;
}

// The bytes a resource file's table says it needs, as far as `soFar`
// shows its table; 0 when `soFar` is no resource file's start.
std::uint64_t resourceReach(ByteView soFar, bool trusted) {
    if (soFar.size() < kResourceHeaderSize || loadU16BE(soFar.data() + 2) != kResourceEntrySize) return 0;
    const std::size_t count = loadU16BE(soFar.data());
    const std::uint64_t tableEnd = kResourceHeaderSize + std::uint64_t{count} * kResourceEntrySize;
    std::uint64_t reach = tableEnd;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kResourceHeaderSize + i * kResourceEntrySize;
        if (at + kResourceEntrySize > soFar.size()) return tableEnd;
        if (!trusted && !nameLikeField(soFar.data() + at, kResourceNameField)) return 0;
        const ResourceEntry entry = parseResourceEntry(soFar.data() + at);
        reach = std::max(reach, std::uint64_t{entry.offset} + entry.packedSize);
    }
    return reach;
}

std::uint64_t archiveReach(ByteView soFar, bool trusted) {
    if (soFar.size() < kArchiveHeaderSize) return 0;
    const std::size_t count = loadU16LE(soFar.data());
    const std::uint64_t end = kArchiveHeaderSize + std::uint64_t{count} * kArchiveRecordSize;
    std::uint64_t reach = end;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kArchiveHeaderSize + i * kArchiveRecordSize;
        if (at + kArchiveRecordSize > soFar.size()) return end;
        const ArchiveRecord record = parseArchiveRecord(soFar.data() + at);
        if (!trusted && (!nameLikeField(soFar.data() + at, kArchiveNameField) || record.offset < end)) return 0;
        reach = std::max(reach, std::uint64_t{record.offset} + record.size);
    }
    return reach;
}

std::uint64_t volumeReach(ByteView soFar, bool trusted) {
    if (hasVolumeMagic(soFar.data(), soFar.size())) {
        if (soFar.size() < kVolumeHeaderSize) return kVolumeHeaderSize;
        return kVolumeHeaderSize + std::uint64_t{loadU32BE(soFar.data() + 12)};
    }
    if (soFar.size() < kVolumeIndexHeaderSize) return 0;
    const std::uint64_t count = loadU16BE(soFar.data());
    const std::uint64_t entrySize = loadU16BE(soFar.data() + 2);
    if (!trusted) {
        if (count == 0 || entrySize < kVolumeNameField) return 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = kVolumeIndexHeaderSize + i * entrySize;
            if (at + kVolumeNameField > soFar.size()) break;
            if (!volumeNameAsWritten(soFar.data() + at)) return 0;
        }
    }
    return kVolumeIndexHeaderSize + count * entrySize;
}

}  // namespace

std::uint64_t bytesWantedFromStream(const std::string& fileName, ByteView soFar,
                                    std::optional<ContainerFormat> format) {
    if (!format && isVolumeIndexName(localFileNameOf(fileName))) format = ContainerFormat::VolumeIndex;
    std::uint64_t wanted = kBytesToTellTheFormat;
    const bool trusted = format.has_value();
    const auto consider = [&](ContainerFormat which, std::uint64_t reach) {
        if (!format || *format == which) wanted = std::max(wanted, reach);
    };
    consider(ContainerFormat::Resource, resourceReach(soFar, trusted));
    consider(ContainerFormat::Archive, archiveReach(soFar, trusted));
    consider(ContainerFormat::VolumeIndex, volumeReach(soFar, trusted));
    return wanted;
}
