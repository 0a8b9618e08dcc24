#include "resource_writer.h"

#include "block_layout.h"
#include "entry_names.h"
#include "resource_format.h"
#include "reverse_packer.h"
#include "byte_order.h"

ResourceWriterEntry resourceEntryFromData(std::string name, std::vector<std::uint8_t> data) {
    return ResourceWriterEntry{std::move(name), std::move(data), false, 0};
}

ResourceWriterEntry resourceEntryFromStored(std::string name, std::vector<std::uint8_t> block,
                                            std::uint32_t unpackedSize) {
    return ResourceWriterEntry{std::move(name), std::move(block), true, unpackedSize};
}

WriteResult writeResourceFile(const std::vector<ResourceWriterEntry>& entries,
                              const ResourceWriteOptions& options) {
    BlockRules rules;
    rules.nameMax = kResourceNameMax;
    rules.firstOffset = kResourceHeaderSize + std::uint64_t{kResourceEntrySize} * entries.size();
    rules.storeOnly = options.storeOnly;
    rules.code = [](const std::uint8_t* data, std::size_t size) { return packReverse(data, size).block; };
    rules.checkKept = [&entries](std::size_t i) -> std::optional<WriteError> {
        if (entries[i].unpackedSize >= entries[i].bytes.size()) return std::nullopt;
        return entryError(WriteProblem::StoredBlockMismatch, i, entries[i].name,
                          "stored block is longer than its unpackedSize");
    };
    rules.entryDone = options.entryDone;
    BlockLayout layout;
    WriteResult result = fileOfBlocks(entries, rules, layout);
    if (!result.ok()) return result;
    std::vector<std::uint8_t>& file = result.file;
    storeU16BE(file.data(), static_cast<std::uint16_t>(entries.size()));
    storeU16BE(file.data() + 2, kResourceEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ResourceWriterEntry& entry = entries[i];
        const StoredBlock& stored = layout.blocks[i];
        ResourceEntry record;
        record.name = entry.name;
        record.offset = stored.offset;
        record.packedSize = stored.size;
        record.unpackedSize = entry.keepStored ? entry.unpackedSize : static_cast<std::uint32_t>(entry.bytes.size());
        storeResourceEntry(record, file.data() + kResourceHeaderSize + kResourceEntrySize * i);
    }
    return result;
}
