#include "archive_writer.h"

#include "archive_format.h"
#include "block_layout.h"
#include "lzss_encoder.h"
#include "byte_order.h"

ArchiveWriterEntry archiveEntryFromData(std::string name, std::vector<std::uint8_t> data) {
    return ArchiveWriterEntry{std::move(name), std::move(data), false, false};
}

ArchiveWriterEntry archiveEntryFromStored(std::string name, std::vector<std::uint8_t> block, bool compressed) {
    return ArchiveWriterEntry{std::move(name), std::move(block), true, compressed};
}

WriteResult writeArchive(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options) {
    BlockRules rules;
    rules.nameMax = kArchiveNameMax;
    rules.firstOffset = kArchiveHeaderSize + std::uint64_t{kArchiveRecordSize} * entries.size();
    rules.storeOnly = options.storeOnly;
    rules.code = [](const std::uint8_t* data, std::size_t size) { return encodeLzss(data, size).block; };
    rules.entryDone = options.entryDone;
    BlockLayout layout;
    WriteResult result = fileOfBlocks(entries, rules, layout);
    if (!result.ok()) return result;
    std::vector<std::uint8_t>& file = result.file;
    storeU16LE(file.data(), static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveWriterEntry& entry = entries[i];
        const StoredBlock& stored = layout.blocks[i];
        ArchiveRecord record;
        record.name = entry.name;
        record.size = stored.size;
        record.offset = stored.offset;
        record.compressed = entry.keepStored ? entry.compressed : stored.coded;
        storeArchiveRecord(record, file.data() + kArchiveHeaderSize + kArchiveRecordSize * i);
    }
    return result;
}
