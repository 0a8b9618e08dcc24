#include "block_layout.h"

#include <algorithm>
#include <limits>

#include "entry_names.h"

BlockLayout layOutBlocks(const std::vector<BlockSource>& entries, const BlockRules& rules) {
    BlockLayout layout;
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const BlockSource& entry : entries) names.push_back(entry.name);
    layout.error = checkEntryNames(names, rules.nameMax);
    if (layout.error) return layout;

    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    layout.blocks.resize(entries.size());
    std::uint64_t offset = rules.firstOffset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BlockSource& entry = entries[i];
        StoredBlock& stored = layout.blocks[i];
        if (entry.bytes.size() > limit) {
            layout.error = entryError(WriteProblem::TooLarge, i, entry.name, "data is larger than 4294967295 bytes");
            return layout;
        }
        stored.size = static_cast<std::uint32_t>(entry.bytes.size());
        if (entry.keepStored) {
            if (rules.checkKept) layout.error = rules.checkKept(i);
            if (layout.error) return layout;
        } else if (!rules.storeOnly && !entry.bytes.empty()) {
            std::vector<std::uint8_t> block = rules.code(entry.bytes.data(), entry.bytes.size());
            if (block.size() < entry.bytes.size()) {
                stored.size = static_cast<std::uint32_t>(block.size());
                stored.coded = true;
                stored.block = std::move(block);
            }
        }
        if (offset > limit) {
            layout.error = entryError(WriteProblem::TooLarge, i, entry.name, "offset is past 4294967295");
            return layout;
        }
        stored.offset = static_cast<std::uint32_t>(offset);
        offset += stored.size;
        if (rules.entryDone) rules.entryDone(i + 1);
    }
    layout.fileSize = offset;
    return layout;
}

std::vector<std::uint8_t> fileWithBlocks(const std::vector<BlockSource>& entries, const BlockLayout& layout) {
    std::vector<std::uint8_t> file(static_cast<std::size_t>(layout.fileSize));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredBlock& stored = layout.blocks[i];
        const std::vector<std::uint8_t>& data = stored.coded ? stored.block : entries[i].bytes;
        std::copy(data.begin(), data.end(), file.begin() + stored.offset);
    }
    return file;
}
