// Builds a whole archive (layout in archive_format.h) from named entries:
// the count, the directory records, then each entry's data in entry order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "write_result.h"

inline constexpr std::size_t kArchiveNameMax = 12;  // characters; the field keeps a NUL

struct ArchiveWriterEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;  // the entry's data, or its stored block (keepStored)
    // The bytes are an entry's block exactly as another archive stores it,
    // with that entry's compressed flag; they are copied as they stand.
    bool keepStored = false;
    bool compressed = false;  // only with keepStored
};

struct ArchiveWriteOptions {
    bool storeOnly = false;  // store every new entry plain, compressing none
    // Called after each entry is laid out with the number of entries done
    // so far, for a caller that shows progress; compressing is the slow part.
    std::function<void(std::size_t)> entryDone = {};
};

// A new entry from its data, compressed when that is smaller.
ArchiveWriterEntry archiveEntryFromData(std::string name, std::vector<std::uint8_t> data);
// An entry whose stored block is kept as it stands.
ArchiveWriterEntry archiveEntryFromStored(std::string name, std::vector<std::uint8_t> block, bool compressed);

// Each new entry is LZSS-compressed when the block is smaller than its data
// and stored plain otherwise. Errors: names (see checkEntryNames, up to 12
// characters), or a size or offset past 32 bits.
WriteResult writeArchive(const std::vector<ArchiveWriterEntry>& entries, const ArchiveWriteOptions& options = {});
