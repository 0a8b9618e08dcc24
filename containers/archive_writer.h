// Builds a whole archive (layout in archive_format.h) from named entries:
// the count, the directory records, then each entry's data in entry order.
#pragma once

#include <cstddef>
#include <vector>

#include "new_entry.h"
#include "write_result.h"

inline constexpr std::size_t kArchiveNameMax = 12;  // characters; the field keeps a NUL

// Each fresh entry is LZSS-compressed when the block is smaller than its
// data and stored plain otherwise; a kept block is stored plain or as LZSS,
// as its method says. Errors: names (see checkEntryNames, up to 12
// characters), or a size or offset past 32 bits.
WriteResult writeArchive(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options = {});
