// Builds a whole resource file (layout in resource_format.h) from named
// entries: the table, then each entry's data in entry order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "write_result.h"

inline constexpr std::size_t kResourceNameMax = 13;  // characters; the field keeps a NUL

struct ResourceWriterEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;  // the entry's data, or its stored block (keepStored)
    // The bytes are an entry's data block exactly as another resource file
    // stores it, with that entry's unpackedSize; they are copied as they
    // stand (packedSize is their length).
    bool keepStored = false;
    std::uint32_t unpackedSize = 0;  // only with keepStored
};

struct ResourceWriteOptions {
    bool storeOnly = false;  // store every new entry plain, packing none
    // Called after each entry is laid out with the number of entries done
    // so far, for a caller that shows progress; packing is the slow part.
    std::function<void(std::size_t)> entryDone = {};
};

// A new entry from its data, packed when that is smaller.
ResourceWriterEntry resourceEntryFromData(std::string name, std::vector<std::uint8_t> data);
// An entry whose stored block is kept as it stands.
ResourceWriterEntry resourceEntryFromStored(std::string name, std::vector<std::uint8_t> block,
                                            std::uint32_t unpackedSize);

// Each new entry is packed when its packed block is strictly smaller than
// its data and stored plain otherwise: a block as long as the data would
// read back as stored data, a longer one would make the file malformed.
// Errors: names (see checkEntryNames, up to 13 characters), a kept block
// longer than its unpackedSize, or a file past 32-bit offsets.
WriteResult writeResourceFile(const std::vector<ResourceWriterEntry>& entries,
                              const ResourceWriteOptions& options = {});
