#include "block_layout.h"

#include <algorithm>
#include <limits>

#include "entry_names.h"
#include "parallel_coding.h"

namespace {

// Below this many bytes to code in all, one thread codes them: the work is
// over before more threads could help.
constexpr std::uint64_t kParallelCodingFrom = 64 * 1024;
// The coders hold about 6 bytes for every byte they code; entries are coded
// at once only while their sizes add up to this, or to the largest entry.
constexpr std::uint64_t kCodingBudget = 64 * 1024 * 1024;

}  // namespace

Result<BlockLayout, WriteError> layOutBlocks(const std::vector<NewEntry>& entries, const BlockRules& rules) {
    if (std::optional<WriteError> error = checkEntryNames(entries, rules.nameMax)) return failure(std::move(*error));

    // The checks that need no coding, in entry order: the first entry they
    // refuse ends the layout there, and no entry after it is coded.
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    std::optional<WriteError> refused;
    std::vector<std::uint64_t> toCode;  // bytes of each entry's data to code; 0: none
    for (std::size_t i = 0; i < entries.size() && !refused; ++i) {
        const NewEntry& entry = entries[i];
        if (entry.bytes.size() > limit) {
            refused = entryError(WriteProblem::TooLarge, i, entry.name, "data is larger than 4294967295 bytes");
        } else if (entry.kept) {
            if (entry.kept->method != EntryMethod::Stored && entry.kept->method != rules.codedMethod)
                refused = entryError(WriteProblem::StoredBlockMismatch, i, entry.name,
                                     std::string("kept block is ") + methodName(entry.kept->method) +
                                         ", which this format does not store");
            else if (rules.checkKept)
                refused = rules.checkKept(i);
        }
        if (!refused) toCode.push_back(entry.kept || rules.storeOnly ? 0 : entry.bytes.size());
    }

    BlockLayout layout;
    layout.blocks.resize(entries.size());
    for (std::size_t i = 0; i < toCode.size(); ++i)
        layout.blocks[i].size = static_cast<std::uint32_t>(entries[i].bytes.size());
    std::uint64_t total = 0, largest = 0, fresh = 0;
    for (const std::uint64_t size : toCode) {
        total += size;
        largest = std::max(largest, size);
        fresh += size != 0;
    }
    const unsigned threads =
        total < kParallelCodingFrom ? 1 : static_cast<unsigned>(std::min<std::uint64_t>(rules.jobs, fresh));
    // Each coder writes its own entry's block only.
    const auto code = [&](std::size_t i) {
        StoredBlock& stored = layout.blocks[i];
        const NewEntry& entry = entries[i];
        std::vector<std::uint8_t> block = rules.code(entry.bytes.data(), entry.bytes.size());
        if (block.size() < entry.bytes.size()) {
            stored.size = static_cast<std::uint32_t>(block.size());
            stored.coded = true;
            stored.block = std::move(block);
        }
    };
    const auto done = [&rules](std::size_t count) {
        if (rules.entryDone) rules.entryDone(count);
    };
    codeEntries(toCode, std::max(threads, 1u), std::max(largest, kCodingBudget), code, done);

    std::uint64_t offset = rules.firstOffset;
    for (std::size_t i = 0; i < toCode.size(); ++i) {
        StoredBlock& stored = layout.blocks[i];
        if (offset > limit)
            return failure(entryError(WriteProblem::TooLarge, i, entries[i].name, "offset is past 4294967295"));
        stored.offset = static_cast<std::uint32_t>(offset);
        offset += stored.size;
    }
    if (refused) return failure(std::move(*refused));

    layout.file.resize(static_cast<std::size_t>(offset));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredBlock& stored = layout.blocks[i];
        const std::vector<std::uint8_t>& data = stored.coded ? stored.block : entries[i].bytes;
        std::copy(data.begin(), data.end(), layout.file.begin() + stored.offset);
    }
    return layout;
}
