/*
 * Builds archives in memory, byte by byte and low byte first, so that tests can also make ones
 * whose directory is wrong. The count, size and offset given by a caller change only what the
 * directory claims; the data is laid out by its real length regardless.
 */
#include "archive_fixtures.h"

#include <stdexcept>

void appendU16LE(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendU32LE(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift <= 24; shift += 8) bytes.push_back((value >> shift) & 0xFF);
}

Bytes archiveFile(const std::vector<ArchiveFixtureEntry>& entries, std::optional<std::uint16_t> count) {
    Bytes file;
    appendU16LE(file, count.value_or(static_cast<std::uint16_t>(entries.size())));
    // Each record takes 13 + 4 + 4 + 1 = 22 bytes. With two entries the data starts at 2 + 44 =
    // 46, and the worked example's 3 + 10 bytes end it at 59.
    std::uint32_t dataOffset = 2 + 22 * static_cast<std::uint32_t>(entries.size());
    for (const auto& entry : entries) {
        if (entry.name.size() > 13) throw std::invalid_argument("name over 13 bytes");
        Bytes name(entry.name.begin(), entry.name.end());
        name.resize(13, 0);
        file.insert(file.end(), name.begin(), name.end());
        appendU32LE(file, entry.size.value_or(static_cast<std::uint32_t>(entry.data.size())));
        appendU32LE(file, entry.offset.value_or(dataOffset));
        file.push_back(entry.compressed ? 1 : 0);
        dataOffset += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const auto& entry : entries) file.insert(file.end(), entry.data.begin(), entry.data.end());
    return file;
}

Bytes lzssWorkedExampleBlock() { return {0x09, 0x00, 0x00, 0x00, 0x07, 0x41, 0x42, 0x43, 0xEE, 0xF3}; }

std::vector<ArchiveFixtureEntry> archiveWorkedExampleEntries() {
    return {
        {"A.TXT", bytesOf("xyz")},
        {"B.TXT", lzssWorkedExampleBlock(), true},
    };
}
