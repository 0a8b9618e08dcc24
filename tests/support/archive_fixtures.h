// Test fixtures: archives laid out from a list of entries, and the LZSS
// block of the format's worked example.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "byte_text.h"

struct ArchiveFixtureEntry {
    ArchiveFixtureEntry(std::string entryName, Bytes entryData, bool isCompressed = false)
        : name(std::move(entryName)), data(std::move(entryData)), compressed(isCompressed) {}
    ArchiveFixtureEntry& withSize(std::uint32_t value) {
        size = value;
        return *this;
    }
    ArchiveFixtureEntry& at(std::uint32_t value) {
        offset = value;
        return *this;
    }

    std::string name;  // the raw name bytes, up to 13; shorter names are padded with NULs
    Bytes data;        // stored after the directory, in entry order
    bool compressed;
    std::optional<std::uint32_t> size;    // default: data.size()
    std::optional<std::uint32_t> offset;  // default: where data is laid out
};

void appendU16LE(Bytes& bytes, std::uint16_t value);
void appendU32LE(Bytes& bytes, std::uint32_t value);

// count, the 22-byte directory records, then every entry's data back to
// back. `count` defaults to the number of entries.
Bytes archiveFile(const std::vector<ArchiveFixtureEntry>& entries, std::optional<std::uint16_t> count = std::nullopt);

// 09 00 00 00 07 41 42 43 EE F3: decodes to ABCABCABC.
Bytes lzssWorkedExampleBlock();

// The 59-byte archive of the format's worked example: A.TXT stored ("xyz")
// and B.TXT compressed (ABCABCABC).
std::vector<ArchiveFixtureEntry> archiveWorkedExampleEntries();
