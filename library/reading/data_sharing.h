// Entries that share stored data. A table can point any number of entries
// at one stored block, each declaring the most that block can give, so
// that a file of a few megabytes decodes to terabytes. An entry "shares
// data" when its stored range [offset, offset + stored size) overlaps that
// of an entry before it in the table; entries whose data does not lie
// wholly inside the file are left out (they cannot be decoded anyway).
//
// The bound B of a container of S bytes is what S bytes of stored data
// could give without sharing: S, plus the most S bytes of the format's
// coded data unpack to (a packed block for a resource file, an LZSS block
// for an archive). While the declared sizes of all entries add up to no
// more than B, every entry is decoded; past B, entries that share data are
// decoded only when asked for (--allow-shared).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "container.h"

struct DataSharing {
    // For each entry, the first entry before it in the table whose stored
    // range overlaps its own; none when there is none.
    std::vector<std::optional<std::size_t>> sharesWith;
    // The declared sizes together exceed the bound.
    bool beyondBound = false;
};

DataSharing findDataSharing(const Container& container, ByteView file);

// B for a container of `format` and `fileSize` bytes.
std::uint64_t unsharedDecodingBound(ContainerFormat format, std::uint64_t fileSize);

// For each entry (its offset and stored size), the earliest other entry, by
// table position, whose range overlaps its own, when that one comes before
// it; none otherwise. Only the entries marked in `considered` take part, and
// an entry of no stored bytes overlaps nothing. The entries are sorted by
// offset once: O(n log n).
std::vector<std::optional<std::size_t>> earlierOverlaps(const std::vector<ContainerEntry>& entries,
                                                        const std::vector<bool>& considered);
