/*
 * Hands layOutBlocks this format's rules, then fills in the header and table in front of the
 * blocks it placed. Offsets and stored sizes come from that layout, so the table can be written
 * only once it has succeeded.
 */
#include "resource_writer.h"

#include <algorithm>
#include <limits>

#include "block_layout.h"
#include "byte_order.h"
#include "entry_names.h"
#include "resource_format.h"
#include "reverse_packer.h"

WriteResult writeResourceFile(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options) {
    BlockRules rules;
    rules.nameMax = kResourceNameMax;
    // Data starts right behind the table: with three entries, at 4 + 3 * 30 = 94.
    rules.firstOffset = kResourceHeaderSize + std::uint64_t{kResourceEntrySize} * entries.size();
    rules.storeOnly = options.storeOnly;
    rules.code = [](const std::uint8_t* data, std::size_t size) { return packReverse(data, size).block; };
    rules.codedMethod = EntryMethod::Packed;
    // Reads `kept` without testing it, so it may be called only for entries that have one.
    rules.checkKept = [&entries](std::size_t i) -> std::optional<WriteError> {
        const NewEntry& entry = entries[i];
        if (entry.kept->size > std::numeric_limits<std::uint32_t>::max())
            return entryError(WriteProblem::TooLarge, i, entry.name, "unpackedSize is larger than 4294967295 bytes");
        // A block longer than its unpackedSize stands as it was found: the
        // readers report such an entry, and it is copied, never decoded.
        return std::nullopt;
    };
    rules.entryDone = options.entryDone;
    rules.jobs = options.jobs;
    Result<BlockLayout, WriteError> laidOut = layOutBlocks(entries, rules);
    if (!laidOut) return failure(laidOut.reason());
    BlockLayout& layout = *laidOut;
    std::vector<std::uint8_t>& file = layout.file;
    storeU16BE(file.data(), static_cast<std::uint16_t>(entries.size()));
    storeU16BE(file.data() + 2, kResourceEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& entry = entries[i];
        const StoredBlock& stored = layout.blocks[i];
        ResourceEntry record;
        record.name = entry.name;
        record.offset = stored.offset;
        record.packedSize = stored.size;
        // Readers tell plain from packed by comparing the two sizes, so this is the decoded
        // length: 100 fresh bytes packed to 60 give 60 and 100, stored plain 100 and 100.
        record.unpackedSize = static_cast<std::uint32_t>(entry.kept ? entry.kept->size : entry.bytes.size());
        std::uint8_t* raw = file.data() + kResourceHeaderSize + kResourceEntrySize * i;
        storeResourceEntry(record, raw);
        // Must follow storeResourceEntry, which zeroes the unused field (bytes 26 to 29) and would
        // wipe what is kept here.
        keepUnreadBytes(entry, raw, kResourceNameField, kResourceEntrySize - kResourceUnusedBytes, kResourceEntrySize);
    }
    // `file` is a reference into `layout`, so without the move the whole buffer would be copied.
    return std::move(file);
}
