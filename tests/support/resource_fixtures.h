// Test fixtures: resource files laid out from a list of entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_text.h"

struct FixtureEntry {
    std::string name;                           // up to 14 bytes; shorter names are padded with NULs
    Bytes data;                                 // stored after the table, in entry order
    std::optional<std::uint32_t> packedSize;    // default: data.size()
    std::optional<std::uint32_t> unpackedSize;  // default: packedSize
    std::optional<std::uint32_t> offset;        // default: where data is laid out
};

void appendU16BE(Bytes& bytes, std::uint16_t value);
void appendU32BE(Bytes& bytes, std::uint32_t value);

// count, entrySize 30, the table, then every entry's data back to back.
Bytes resourceFile(const std::vector<FixtureEntry>& entries);

// The two-entry resource file of the format's worked example (83 bytes):
// ABC.BIN packed (16 bytes to 30) and XYZ.TXT stored ("xyz").
std::vector<FixtureEntry> workedExampleEntries();
Bytes workedExamplePackedBlock();
