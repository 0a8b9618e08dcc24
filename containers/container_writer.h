// Writing a whole container of any of the three formats from its entries,
// and checking the bytes written by reading them back. Each format's own
// writer (resource_writer.h, archive_writer.h, volume_writer.h) lays out
// its header and table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "new_entry.h"
#include "write_result.h"

// The file that holds `entries`, in their order. A fresh entry of a
// resource file is packed, one of an archive LZSS-compressed, when that is
// strictly smaller, and stored otherwise; a kept block is copied as it
// stands. Errors: the names (see checkEntryNames, with each format's
// length), a kept block the format cannot store as it is, sizes and
// offsets past 32 bits, a volume index's entrySize below 8.
WriteResult writeContainer(ContainerFormat format, const std::vector<NewEntry>& entries,
                           const ContainerWriteOptions& options = {});

// None when `file`, read as `format`, holds `entries` as they were given:
// every entry in its place under its name, a kept block byte for byte with
// its method, fresh data decoding to its bytes (a volume index: the names
// alone). Otherwise what differs, or "out of memory" when decoding an entry
// could not get the memory.
std::optional<std::string> readBackProblem(ContainerFormat format, ByteView file, const std::vector<NewEntry>& entries);
