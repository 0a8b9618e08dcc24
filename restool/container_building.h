// Building a new container for `create` and `replace` through the
// container writers, checking it by reading it back, and putting it in
// place with the safe writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container.h"

// One entry of the container to build: fresh data to store or pack, or a
// stored block kept exactly as another container of the same format
// stores it.
struct PlannedEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;  // the data, or the kept stored block
    bool kept = false;
    EntryMethod keptMethod = EntryMethod::Stored;  // only when kept
    std::uint64_t keptSize = 0;                    // size once decoded; only when kept
};

struct BuildOptions {
    ContainerFormat format = ContainerFormat::Resource;
    bool storeOnly = false;
    std::uint16_t entrySize = 8;  // volume index only
    std::string output;           // the container's path, for the progress line
};

// The whole new container, or none with `error` set. The bytes are read
// back before they are given: every entry has its name and order, a kept
// entry its stored block byte for byte, a fresh one decodes to its data
// (the error is "out of memory" when decoding it could not get the memory).
// Throws std::bad_alloc when building runs out of memory.
std::optional<std::vector<std::uint8_t>> buildContainer(const std::vector<PlannedEntry>& entries,
                                                        const BuildOptions& options, std::string& error);

// The format a new container named `output` has: a volume index for
// vol.cnf in any case, an archive for a name ending in .arc in any case, a
// resource file otherwise.
ContainerFormat formatForOutputName(const std::string& output);
