#include "archive_writer.h"

#include <algorithm>
#include <limits>

#include "archive_format.h"
#include "entry_names.h"
#include "lzss_encoder.h"
#include "support.h"

ArchiveWriterEntry archiveEntryFromData(std::string name, std::vector<std::uint8_t> data) {
    return ArchiveWriterEntry{std::move(name), std::move(data), false, false};
}

ArchiveWriterEntry archiveEntryFromStored(std::string name, std::vector<std::uint8_t> block, bool compressed) {
    return ArchiveWriterEntry{std::move(name), std::move(block), true, compressed};
}

WriteResult writeArchive(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options) {
    WriteResult result;
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ArchiveWriterEntry& entry : entries) names.push_back(entry.name);
    if (auto error = checkEntryNames(names, kArchiveNameMax)) {
        result.error = std::move(error);
        return result;
    }

    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    std::vector<ArchiveRecord> records(entries.size());
    std::vector<std::vector<std::uint8_t>> encoded(entries.size());
    std::uint64_t offset = kArchiveHeaderSize + kArchiveRecordSize * entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveWriterEntry& entry = entries[i];
        ArchiveRecord& record = records[i];
        record.name = entry.name;
        if (entry.bytes.size() > limit) {
            result.error = entryError(WriteProblem::TooLarge, i, entry.name, "data is larger than 4294967295 bytes");
            return result;
        }
        record.size = static_cast<std::uint32_t>(entry.bytes.size());
        record.compressed = entry.keepStored && entry.compressed;
        if (!entry.keepStored && !options.storeOnly && !entry.bytes.empty()) {
            LzssEncodeResult block = encodeLzss(entry.bytes.data(), entry.bytes.size());
            if (block.block.size() < entry.bytes.size()) {
                record.size = static_cast<std::uint32_t>(block.block.size());
                record.compressed = true;
                encoded[i] = std::move(block.block);
            }
        }
        if (offset > limit) {
            result.error = entryError(WriteProblem::TooLarge, i, entry.name, "offset is past 4294967295");
            return result;
        }
        record.offset = static_cast<std::uint32_t>(offset);
        offset += record.size;
        if (options.entryDone) options.entryDone(i + 1);
    }

    std::vector<std::uint8_t>& file = result.file;
    file.resize(static_cast<std::size_t>(offset));
    storeU16LE(file.data(), static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        storeArchiveRecord(records[i], file.data() + kArchiveHeaderSize + kArchiveRecordSize * i);
        const std::vector<std::uint8_t>& data = encoded[i].empty() ? entries[i].bytes : encoded[i];
        std::copy(data.begin(), data.end(), file.begin() + records[i].offset);
    }
    return result;
}
