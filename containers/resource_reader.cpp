/*
 * Turns a resource file's header and table into a container description without decoding any
 * entry's data. The header's length is checked first, then the table's extent, and only then are
 * records parsed, so each read stays inside the file.
 */
#include "resource_reader.h"

#include "byte_order.h"
#include "resource_format.h"

Result<Container> readResourceFile(ByteView file) {
    if (file.size() < kResourceHeaderSize)
        return failure("too short for a resource file header (" + std::to_string(file.size()) + " bytes)");
    const std::uint16_t count = loadU16BE(file.data());
    const std::uint16_t entrySize = loadU16BE(file.data() + 2);
    if (entrySize != kResourceEntrySize) return failure("entry size " + std::to_string(entrySize) + ", not 30");
    const std::uint64_t tableEnd = kResourceHeaderSize + std::uint64_t{count} * kResourceEntrySize;
    if (tableEnd > file.size())
        return failure(tableDoesNotFit("table of " + std::to_string(count) + " entries", tableEnd, file.size()));
    Container container;
    container.format = ContainerFormat::Resource;
    container.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ResourceEntry raw = parseResourceEntry(file.data() + kResourceHeaderSize + i * kResourceEntrySize);
        // The end is summed in 64 bits: offset 4294967295 with packedSize 1 would wrap to 0 in 32
        // bits and pass as inside the file.
        container.entries.push_back(ContainerEntry{
            raw.name, raw.unpackedSize, raw.packedSize, raw.isStored() ? EntryMethod::Stored : EntryMethod::Packed,
            raw.offset, std::uint64_t{raw.offset} + raw.packedSize > file.size()});
    }
    return container;
}
