/*
 * Judges from headers and tables alone, with no block decoded, how well some bytes match a format.
 * Resource files and archives share the record table functions, which take their differences from
 * the two layouts below; volume indexes have functions of their own. The scores count the records
 * that look right from the start of the table, while the reach functions work on the first part of
 * a file and tell how far the whole should extend, with 0 when the format is ruled out or cannot
 * be judged yet.
 */
#include "detection_clues.h"

#include <algorithm>

#include "archive_format.h"
#include "byte_order.h"
#include "names.h"
#include "packed_block_format.h"
#include "resource_format.h"
#include "volume_format.h"

const RecordTableLayout kResourceTableLayout{
    kResourceHeaderSize,
    kResourceEntrySize,
    kResourceNameField,
    [](const std::uint8_t* header) -> std::size_t { return loadU16BE(header); },
    [](const std::uint8_t* header) { return loadU16BE(header + 2) == kResourceEntrySize; },
    [](const std::uint8_t* record) {
        const ResourceEntry entry = parseResourceEntry(record);
        // A record that would unpack to fewer bytes than it stores contradicts itself; equal sizes
        // pass.
        return RecordTableLayout::Stored{entry.offset, entry.packedSize, entry.unpackedSize >= entry.packedSize};
    },
    false,
};

// An archive header has no fixed value to test, hence the null, and a record has only one size, so
// its sizes agree by definition. The closing true makes up for some of this: data must start
// behind the table.
const RecordTableLayout kArchiveTableLayout{
    kArchiveHeaderSize,
    kArchiveRecordSize,
    kArchiveNameField,
    [](const std::uint8_t* header) -> std::size_t { return loadU16LE(header); },
    nullptr,
    [](const std::uint8_t* record) {
        const ArchiveRecord parsed = parseArchiveRecord(record);
        return RecordTableLayout::Stored{parsed.offset, parsed.size, true};
    },
    true,
};

namespace {

std::uint64_t tableEnd(const RecordTableLayout& layout, std::size_t count) {
    return layout.headerSize + std::uint64_t{count} * layout.recordSize;
}

// The layout's header is there, with its fixed value where it has one.
bool headerThere(const RecordTableLayout& layout, ByteView file) {
    return file.size() >= layout.headerSize && (!layout.headerHolds || layout.headerHolds(file.data()));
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
    // The loop ran to the end without a NUL. An archive name of 13 characters is refused here,
    // although parseArchiveRecord reads it.
    if (length == fieldSize && !nulOptional) return false;
    return isPlainFileName(nameInField(field, fieldSize));
}

// A name field holds no control byte before its NUL (or its end).
bool nameLikeField(const std::uint8_t* field, std::size_t fieldSize) {
    // Looser than plausibleName: spaces, bytes from 0x7F up, path separators and a missing NUL all
    // pass.
    for (std::size_t i = 0; i < fieldSize && field[i] != 0; ++i)
        if (field[i] < 0x20) return false;
    // A field that starts with a NUL skips the loop, so the empty name has to be refused here.
    return field[0] != 0;
}

}  // namespace

bool fitsWholly(const RecordTableLayout& layout, const Container& read, ByteView file) {
    // An empty table proves little, so it counts only when nothing follows the header: an archive
    // of no entries is exactly 2 bytes long.
    if (read.entries.empty()) return file.size() == layout.headerSize;
    if (!layout.dataAfterTable) return true;
    // For an archive of two entries the table ends at 2 + 2 * 22 = 46, so a block of 10 bytes at
    // 46 needs a file of at least 56.
    const std::uint64_t end = tableEnd(layout, read.entries.size());
    return std::ranges::all_of(read.entries, [&](const ContainerEntry& entry) {
        return entry.offset >= end && std::uint64_t{entry.offset} + entry.storedSize <= file.size();
    });
}

std::size_t recordTableScore(const RecordTableLayout& layout, ByteView file) {
    if (!headerThere(layout, file)) return 0;
    const std::size_t count = layout.count(file.data());
    if (count == 0) return 0;
    const std::uint64_t end = tableEnd(layout, count);
    // headerThere has already tested the fixed value, so a layout that has one starts a point
    // ahead, even if its first record then fails.
    std::size_t score = layout.headerHolds ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = layout.headerSize + i * layout.recordSize;
        // A file cut short inside its table is scored on the records that are there.
        if (at + layout.recordSize > file.size()) break;
        const RecordTableLayout::Stored stored = layout.stored(file.data() + at);
        // The first bad record ends the count rather than being skipped, so the score is an
        // unbroken run and chance matches further on add nothing.
        if (!plausibleName(file.data() + at, layout.nameField, false) || !stored.sizesAgree ||
            (layout.dataAfterTable && stored.offset < end))
            break;
        ++score;
    }
    return score;
}

std::uint64_t recordTableReach(const RecordTableLayout& layout, ByteView soFar, bool trusted) {
    if (!headerThere(layout, soFar)) return 0;
    const std::size_t count = layout.count(soFar.data());
    const std::uint64_t end = tableEnd(layout, count);
    std::uint64_t reach = end;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = layout.headerSize + i * layout.recordSize;
        // Until the table is complete its end is the answer, and the maximum gathered so far is
        // dropped. An archive of 3 records seen through 30 bytes has record 0 checked, finds
        // record 1 ending at 46, and gives 2 + 3 * 22 = 68.
        if (at + layout.recordSize > soFar.size()) return end;
        const RecordTableLayout::Stored stored = layout.stored(soFar.data() + at);
        // Without trust a single bad record rules the format out. With it the table is taken at
        // its word, and only the extents count.
        if (!trusted &&
            (!nameLikeField(soFar.data() + at, layout.nameField) || (layout.dataAfterTable && stored.offset < end)))
            return 0;
        reach = std::max(reach, stored.offset + stored.size);
    }
    return reach;
}

bool consistentVolumeHeader(ByteView file) {
    if (!hasVolumeMagic(file.data(), file.size()) || file.size() < kVolumeHeaderSize) return false;
    const std::uint32_t size = loadU32BE(file.data() + kVolumeMagicField);
    const std::uint32_t stored = loadU32BE(file.data() + 12);
    // The header size was checked above, so the subtraction cannot wrap.
    if (stored > file.size() - kVolumeHeaderSize || size < stored) return false;
    return size == stored || size <= maxPackedOutput(stored);
}

bool writtenPlainVolumeIndex(ByteView file) {
    if (file.size() < kVolumeIndexHeaderSize) return false;
    const std::size_t count = loadU16BE(file.data());
    const std::size_t entrySize = loadU16BE(file.data() + 2);
    // These tests guard the loop: an entry holds at least a whole name field, and the exact file
    // size keeps the last entry inside the file.
    if (count == 0 || entrySize < kVolumeNameField ||
        file.size() != kVolumeIndexHeaderSize + std::uint64_t{count} * entrySize)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = file.data() + kVolumeIndexHeaderSize + i * entrySize;
        if (!volumeNameAsWritten(entry)) return false;
        // Bytes behind the name must be zero; entries no larger than the name field have none to
        // test.
        for (std::size_t b = kVolumeNameField; b < entrySize; ++b)
            if (entry[b] != 0) return false;
    }
    return true;
}

std::size_t plainVolumeScore(ByteView file) {
    if (file.size() < kVolumeIndexHeaderSize) return 0;
    const std::size_t count = loadU16BE(file.data());
    const std::size_t entrySize = loadU16BE(file.data() + 2);
    // This also stops an entry size of 0, which would score the same name up to 65535 times.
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

std::uint64_t volumeReach(ByteView soFar, bool trusted) {
    if (hasVolumeMagic(soFar.data(), soFar.size())) {
        // The stored size at byte 12 cannot be read yet, so only the header is asked for.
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
            // Names not yet read are no evidence against the format, so this stops the check
            // instead of giving 0.
            if (at + kVolumeNameField > soFar.size()) break;
            if (!volumeNameAsWritten(soFar.data() + at)) return 0;
        }
    }
    return kVolumeIndexHeaderSize + count * entrySize;
}
