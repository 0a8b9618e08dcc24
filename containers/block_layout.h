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
#include <vector>

#include "new_entry.h"
#include "write_result.h"

struct BlockRules {
    std::size_t nameMax = 0;        // characters of a name (see checkEntryNames)
    std::uint64_t firstOffset = 0;  // of the first block: the bytes of the header and the table
    bool storeOnly = false;         // code no fresh entry
    // The format's coder: the block that `size` bytes of data (at least
    // one) code to, and the method its blocks are stored with. A kept block
    // must be stored plain or with that method.
    std::function<std::vector<std::uint8_t>(const std::uint8_t* data, std::size_t size)> code;
    EntryMethod codedMethod = EntryMethod::Stored;
    // The format's own check of the kept block of entry i; none when every
    // kept block of its methods can stand.
    std::function<std::optional<WriteError>(std::size_t i)> checkKept;
    // Called as entries are laid out, with the number done so far.
    std::function<void(std::size_t)> entryDone;
    // Threads that code fresh entries at once; the blocks are the same for
    // any number.
    unsigned jobs = 1;
};

struct StoredBlock {
    std::uint32_t offset = 0;  // from the start of the file
    std::uint32_t size = 0;    // bytes stored
    bool coded = false;        // `block` is the coder's; otherwise the entry's bytes stand
    std::vector<std::uint8_t> block;
};

// Each entry's stored block, and the file with every block at its offset;
// the header and the table are left zero for the writer to fill in.
struct BlockLayout {
    std::vector<StoredBlock> blocks;  // one an entry
    std::vector<std::uint8_t> file;
};

// Checks the names first, then goes through the entries in order: data past
// 32-bit sizes, a kept block of a method the format does not store, the
// format's check of a kept block, the coder for a fresh one, and an offset
// past 32 bits are refused at the first entry they concern. The fresh
// entries before the first refused one are coded on up to `jobs` threads
// (see codeEntries), all at once before the offsets are laid out.
Result<BlockLayout, WriteError> layOutBlocks(const std::vector<NewEntry>& entries, const BlockRules& rules);
