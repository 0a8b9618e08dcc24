// Resource files and archives laid out byte by byte from table fields and
// stored blocks the fuzz target chooses, so that damaged entries (a block
// cut short or changed, a declared size that its block cannot give, data
// outside the file, entries whose stored ranges overlap) can stand among
// good ones. Nothing here checks anything: what the file holds is judged
// afterwards by reading it directly (reference_reading.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "support/bytes.h"

struct ForgedEntry {
    std::string name;
    Bytes block;  // appended to the data area, after the blocks of the entries before it
    // The table's fields; by default the block where it was placed.
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> storedSize;
    std::uint32_t unpackedSize = 0;  // resource file: the declared size (equal to the stored size: stored)
    bool compressed = false;         // archive: an LZSS block
};

// Where each entry's block is placed: after the header and the table, one
// block after another in entry order.
std::vector<std::uint32_t> forgedBlockPositions(ContainerFormat format, const std::vector<ForgedEntry>& entries);

// The whole file: count, table (a resource file's entrySize 30), blocks.
Bytes forgeContainer(ContainerFormat format, const std::vector<ForgedEntry>& entries);

// The coders' blocks of `data`: a packed block (resource files) or an LZSS
// block (archives).
Bytes codedBlock(ContainerFormat format, const Bytes& data);
