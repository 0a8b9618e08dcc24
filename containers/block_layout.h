// What the resource file and archive writers share: each entry's stored
// block chosen (a kept block as it stands, a fresh entry's data coded when
// that is strictly smaller, or else stored plain), and the blocks laid out
// back to back after the table, in entry order, with the checks on the
// way. Each format's header and table stay in its own writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "write_result.h"

// One entry as the writers are given it.
struct BlockSource {
    const std::string& name;
    const std::vector<std::uint8_t>& bytes;  // the entry's data, or its kept stored block
    bool keepStored;
};

// The sources of writer entries that have `name`, `bytes` and `keepStored`.
template <typename WriterEntry>
std::vector<BlockSource> blockSources(const std::vector<WriterEntry>& entries) {
    std::vector<BlockSource> sources;
    sources.reserve(entries.size());
    for (const WriterEntry& entry : entries) sources.push_back(BlockSource{entry.name, entry.bytes, entry.keepStored});
    return sources;
}

struct BlockRules {
    std::size_t nameMax = 0;       // characters of a name (see checkEntryNames)
    std::uint64_t firstOffset = 0; // of the first block: the bytes of the header and the table
    bool storeOnly = false;        // code no fresh entry
    // The format's coder: the block that `size` bytes of data (at least
    // one) code to.
    std::function<std::vector<std::uint8_t>(const std::uint8_t* data, std::size_t size)> code;
    // The format's check of the kept block of entry i; none when every kept
    // block can stand.
    std::function<std::optional<WriteError>(std::size_t i)> checkKept;
    // Called after each entry is laid out, with the number done so far.
    std::function<void(std::size_t)> entryDone;
};

struct StoredBlock {
    std::uint32_t offset = 0;  // from the start of the file
    std::uint32_t size = 0;    // bytes stored
    bool coded = false;        // `block` is the coder's; otherwise the entry's bytes stand
    std::vector<std::uint8_t> block;
};

struct BlockLayout {
    std::vector<StoredBlock> blocks;  // one an entry
    std::uint64_t fileSize = 0;       // the table and every block
    std::optional<WriteError> error;  // set when the entries cannot be written
};

// Checks the names first, then goes through the entries in order: data past
// 32-bit sizes, the format's check of a kept block, the coder for a fresh
// one, and an offset past 32 bits are refused at the first entry they
// concern.
BlockLayout layOutBlocks(const std::vector<BlockSource>& entries, const BlockRules& rules);

// A file of the layout's size with every block at its offset; the header
// and the table are left zero for the writer to fill in.
std::vector<std::uint8_t> fileWithBlocks(const std::vector<BlockSource>& entries, const BlockLayout& layout);

// The writers' shared part: `entries` laid out under `rules` into `layout`
// and, when they can be written, the file of fileWithBlocks for the writer
// to fill in its header and table; otherwise no file and the error.
template <typename WriterEntry>
WriteResult fileOfBlocks(const std::vector<WriterEntry>& entries, const BlockRules& rules, BlockLayout& layout) {
    const std::vector<BlockSource> sources = blockSources(entries);
    layout = layOutBlocks(sources, rules);
    WriteResult result;
    if (layout.error) {
        result.error = std::move(layout.error);
    } else {
        result.file = fileWithBlocks(sources, layout);
    }
    return result;
}
