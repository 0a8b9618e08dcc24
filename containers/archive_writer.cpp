/*
 * Builds an archive in two steps: layOutBlocks chooses and places the blocks behind a zeroed gap,
 * then the count and the records are written into that gap. The layout must come first, since a
 * record needs its block's final size and offset.
 */
#include "archive_writer.h"

#include "archive_format.h"
#include "block_layout.h"
#include "byte_order.h"
#include "entry_names.h"
#include "lzss_encoder.h"

WriteResult writeArchive(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options) {
    BlockRules rules;
    rules.nameMax = kArchiveNameMax;
    // With three entries the first block lands at 2 + 22 * 3 = 68.
    rules.firstOffset = kArchiveHeaderSize + std::uint64_t{kArchiveRecordSize} * entries.size();
    rules.storeOnly = options.storeOnly;
    rules.code = [](const std::uint8_t* data, std::size_t size) { return encodeLzss(data, size).block; };
    rules.codedMethod = EntryMethod::Lzss;
    rules.entryDone = options.entryDone;
    rules.jobs = options.jobs;
    Result<BlockLayout, WriteError> laidOut = layOutBlocks(entries, rules);
    if (!laidOut) return failure(laidOut.reason());
    BlockLayout& layout = *laidOut;
    std::vector<std::uint8_t>& file = layout.file;
    storeU16LE(file.data(), static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& entry = entries[i];
        const StoredBlock& stored = layout.blocks[i];
        ArchiveRecord record;
        record.name = entry.name;
        record.size = stored.size;
        record.offset = stored.offset;
        // layOutBlocks codes nothing for a kept block, so its flag must come from its method;
        // stored.coded speaks for fresh entries only.
        record.compressed = entry.kept ? entry.kept->method == EntryMethod::Lzss : stored.coded;
        std::uint8_t* raw = file.data() + kArchiveHeaderSize + kArchiveRecordSize * i;
        storeArchiveRecord(record, raw);
        keepUnreadBytes(entry, raw, kArchiveNameField, kArchiveRecordSize, kArchiveRecordSize);
        // Any nonzero flag reads as compressed: a kept block keeps its own.
        const std::uint8_t keptFlag = entry.keptRecord.size() == kArchiveRecordSize ? entry.keptRecord.back() : 0;
        if (record.compressed && entry.kept && keptFlag != 0) raw[kArchiveRecordSize - 1] = keptFlag;
    }
    // `file` is a reference into `layout`, so without the move the whole archive would be copied.
    return std::move(file);
}
