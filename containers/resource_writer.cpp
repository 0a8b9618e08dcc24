#include "resource_writer.h"

#include <algorithm>
#include <limits>

#include "entry_names.h"
#include "resource_format.h"
#include "reverse_packer.h"
#include "support.h"

ResourceWriterEntry resourceEntryFromData(std::string name, std::vector<std::uint8_t> data) {
    return ResourceWriterEntry{std::move(name), std::move(data), false, 0};
}

ResourceWriterEntry resourceEntryFromStored(std::string name, std::vector<std::uint8_t> block,
                                            std::uint32_t unpackedSize) {
    return ResourceWriterEntry{std::move(name), std::move(block), true, unpackedSize};
}

WriteResult writeResourceFile(const std::vector<ResourceWriterEntry>& entries,
                              const ResourceWriteOptions& options) {
    WriteResult result;
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ResourceWriterEntry& entry : entries) names.push_back(entry.name);
    if (auto error = checkEntryNames(names, kResourceNameMax)) {
        result.error = std::move(error);
        return result;
    }

    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    std::vector<ResourceEntry> table(entries.size());
    std::vector<std::vector<std::uint8_t>> packed(entries.size());
    std::uint64_t offset = kResourceHeaderSize + std::uint64_t{kResourceEntrySize} * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ResourceWriterEntry& entry = entries[i];
        ResourceEntry& record = table[i];
        record.name = entry.name;
        if (entry.bytes.size() > limit) {
            result.error = entryError(WriteProblem::TooLarge, i, entry.name, "data is larger than 4294967295 bytes");
            return result;
        }
        const auto size = static_cast<std::uint32_t>(entry.bytes.size());
        if (entry.keepStored) {
            if (entry.unpackedSize < size) {
                result.error = entryError(WriteProblem::StoredBlockMismatch, i, entry.name,
                                          "stored block is longer than its unpackedSize");
                return result;
            }
            record.packedSize = size;
            record.unpackedSize = entry.unpackedSize;
        } else {
            record.packedSize = size;
            record.unpackedSize = size;
            if (!options.storeOnly && size > 0) {
                ReversePackResult block = packReverse(entry.bytes.data(), size);
                if (block.block.size() < size) {
                    record.packedSize = static_cast<std::uint32_t>(block.block.size());
                    packed[i] = std::move(block.block);
                }
            }
        }
        if (offset > limit) {
            result.error = entryError(WriteProblem::TooLarge, i, entry.name, "offset is past 4294967295");
            return result;
        }
        record.offset = static_cast<std::uint32_t>(offset);
        offset += record.packedSize;
        if (options.entryDone) options.entryDone(i + 1);
    }

    std::vector<std::uint8_t>& file = result.file;
    file.resize(static_cast<std::size_t>(offset));
    storeU16BE(file.data(), static_cast<std::uint16_t>(entries.size()));
    storeU16BE(file.data() + 2, kResourceEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        storeResourceEntry(table[i], file.data() + kResourceHeaderSize + kResourceEntrySize * i);
        const std::vector<std::uint8_t>& data = packed[i].empty() ? entries[i].bytes : packed[i];
        std::copy(data.begin(), data.end(), file.begin() + table[i].offset);
    }
    return result;
}
