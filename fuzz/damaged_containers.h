// Resource files and archives with damaged entries among good ones, from a
// fuzz input: each entry a kind, then its data and the numbers its kind
// takes. The kinds (low three bits of the kind byte; bit 3 repeats the data
// 32 times, so that it codes well):
//   0 stored as it stands            1 coded (packed, or LZSS)
//   2 coded, one byte changed        3 coded, its stored size cut short
//   4 coded, its declared size moved by a signed 16-bit amount (an LZSS
//     block's N)
//   5 its data (stored) reaching past the end of the file
//   6 coded, declaring 1 MiB and more (its own batch of work, and more
//     than its block can give)
//   7 pointing into the block of an earlier entry (or its own place): the
//     same fields as that entry, or an offset moved and a stored size of
//     its own
// Entries are named E1.BIN, E2.BIN, ...: plain and unique, so that names
// play no part in what is judged.
#pragma once

#include <cstdint>
#include <optional>

#include "container_forging.h"
#include "fuzz_support.h"

struct DamagedContainer {
    ContainerFormat format = ContainerFormat::Resource;
    Bytes file;
};

// `sharing`: kinds 4 to 6 become 7, so that most containers share data.
DamagedContainer damagedContainer(InputCursor& input, ContainerFormat format, std::size_t maxEntries, bool sharing);

// Appends an entry that stores nothing and declares what brings the
// declared sizes of all entries to bound + `delta` (none when the others
// declare more already); `bound` is given the file's size once it is
// appended and gives B.
void declareUpTo(DamagedContainer& container, std::int64_t delta,
                 std::uint64_t (*bound)(ContainerFormat, std::uint64_t));
