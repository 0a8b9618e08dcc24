/*
 * Turns an archive's bytes into a list of entries in directory order, decoding no block.
 * readArchive proves that the whole directory fits before recordAt forms a pointer into it,
 * because neither recordAt nor parseArchiveRecord checks bounds.
 */
#include "archive_reader.h"

#include "archive_format.h"
#include "byte_order.h"
#include "lzss_format.h"

namespace {

std::uint64_t directoryEnd(std::uint16_t count) {
    return kArchiveHeaderSize + std::uint64_t{count} * kArchiveRecordSize;
}

ArchiveRecord recordAt(ByteView file, std::size_t index) {
    return parseArchiveRecord(file.data() + kArchiveHeaderSize + index * kArchiveRecordSize);
}

std::uint32_t lengthFieldAt(ByteView file, std::uint32_t offset, const ScatteredRead& scattered) {
    if (!scattered) return loadU32LE(file.data() + offset);
    std::uint8_t field[kLzssLengthFieldSize];
    scattered(offset, field);
    return loadU32LE(field);
}

}  // namespace

Result<Container> readArchive(ByteView file, const ScatteredRead& scattered) {
    if (file.size() < kArchiveHeaderSize)
        return failure("too short for an archive header (" + std::to_string(file.size()) + " bytes)");
    const std::uint16_t count = loadU16LE(file.data());
    if (directoryEnd(count) > file.size())
        return failure(
            tableDoesNotFit("directory of " + std::to_string(count) + " records", directoryEnd(count), file.size()));
    Container container;
    container.format = ContainerFormat::Archive;
    container.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ArchiveRecord record = recordAt(file, i);
        // The end of the block is summed in 64 bits: offset 4294967290 with size 10 would wrap to
        // 4 in 32 bits and seem to lie inside the file.
        ContainerEntry entry{record.name,   record.size,
                             record.size,   record.compressed ? EntryMethod::Lzss : EntryMethod::Stored,
                             record.offset, std::uint64_t{record.offset} + record.size > file.size()};
        if (record.compressed) {
            // A block cut short still gives its length when its first four bytes are there, so
            // this differs from dataOutsideFile. It also keeps the rule of ScatteredRead that the
            // bytes asked for lie inside the file.
            const bool lengthInFile = record.size >= kLzssLengthFieldSize &&
                                      std::uint64_t{record.offset} + kLzssLengthFieldSize <= file.size();
            entry.size = lengthInFile ? lengthFieldAt(file, record.offset, scattered) : 0;
        }
        container.entries.push_back(std::move(entry));
    }
    return container;
}
