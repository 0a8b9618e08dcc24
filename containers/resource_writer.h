// Builds a whole resource file (layout in resource_format.h) from named
// entries: the table, then each entry's data in entry order.
#pragma once

#include <cstddef>
#include <vector>

#include "new_entry.h"
#include "write_result.h"

inline constexpr std::size_t kResourceNameMax = 13;     // characters; the field keeps a NUL
inline constexpr std::size_t kResourceUnusedBytes = 4;  // the table record's last field

// Each fresh entry is packed when its packed block is strictly smaller than
// its data and stored plain otherwise: a block as long as the data would
// read back as stored data, a longer one would make the file malformed. A
// kept block is stored or packed, with its size as unpackedSize (also when
// that is below the block's length: a damaged entry copied as it stands).
// The name field's bytes after the name and the unused field are kept
// from the entry's keptRecord (zero without one). Errors: names (see
// checkEntryNames, up to 13 characters), a kept block whose unpackedSize is
// past 32 bits, or a file past 32-bit offsets.
WriteResult writeResourceFile(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options = {});
