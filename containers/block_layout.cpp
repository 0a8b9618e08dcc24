#include "block_layout.h"

#include <algorithm>
#include <limits>

#include "entry_names.h"

Result<BlockLayout, WriteError> layOutBlocks(const std::vector<NewEntry>& entries, const BlockRules& rules) {
    if (std::optional<WriteError> error = checkEntryNames(entries, rules.nameMax)) return failure(std::move(*error));

    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    BlockLayout layout;
    layout.blocks.resize(entries.size());
    std::uint64_t offset = rules.firstOffset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NewEntry& entry = entries[i];
        StoredBlock& stored = layout.blocks[i];
        if (entry.bytes.size() > limit)
            return failure(entryError(WriteProblem::TooLarge, i, entry.name, "data is larger than 4294967295 bytes"));
        stored.size = static_cast<std::uint32_t>(entry.bytes.size());
        if (entry.kept) {
            if (entry.kept->method != EntryMethod::Stored && entry.kept->method != rules.codedMethod)
                return failure(entryError(WriteProblem::StoredBlockMismatch, i, entry.name,
                                          std::string("kept block is ") + methodName(entry.kept->method) +
                                              ", which this format does not store"));
            if (rules.checkKept) {
                if (std::optional<WriteError> error = rules.checkKept(i)) return failure(std::move(*error));
            }
        } else if (!rules.storeOnly && !entry.bytes.empty()) {
            std::vector<std::uint8_t> block = rules.code(entry.bytes.data(), entry.bytes.size());
            if (block.size() < entry.bytes.size()) {
                stored.size = static_cast<std::uint32_t>(block.size());
                stored.coded = true;
                stored.block = std::move(block);
            }
        }
        if (offset > limit) return failure(entryError(WriteProblem::TooLarge, i, entry.name, "offset is past 4294967295"));
        stored.offset = static_cast<std::uint32_t>(offset);
        offset += stored.size;
        if (rules.entryDone) rules.entryDone(i + 1);
    }

    layout.file.resize(static_cast<std::size_t>(offset));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredBlock& stored = layout.blocks[i];
        const std::vector<std::uint8_t>& data = stored.coded ? stored.block : entries[i].bytes;
        std::copy(data.begin(), data.end(), layout.file.begin() + stored.offset);
    }
    return layout;
}
