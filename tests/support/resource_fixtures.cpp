/*
 * Builds resource files in memory: a big-endian header, a table of 30-byte entries, then the data.
 * An entry's optional fields change only what the table says, never the data laid out, so a table
 * can contradict its data.
 */
#include "resource_fixtures.h"

#include <stdexcept>

void appendU16BE(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendU32BE(Bytes& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((value >> shift) & 0xFF);
}

Bytes resourceFile(const std::vector<FixtureEntry>& entries) {
    Bytes file;
    appendU16BE(file, static_cast<std::uint16_t>(entries.size()));
    appendU16BE(file, 30);
    // For the worked example the data starts at 4 + 2 * 30 = 64, and its second entry at 80.
    std::uint32_t dataOffset = 4 + 30 * static_cast<std::uint32_t>(entries.size());
    for (const auto& entry : entries) {
        // A name of exactly 14 bytes has no NUL after it.
        if (entry.name.size() > 14) throw std::invalid_argument("name over 14 bytes");
        Bytes name(entry.name.begin(), entry.name.end());
        name.resize(14, 0);
        file.insert(file.end(), name.begin(), name.end());
        const std::uint32_t packedSize = entry.packedSize.value_or(static_cast<std::uint32_t>(entry.data.size()));
        appendU32BE(file, entry.offset.value_or(dataOffset));
        appendU32BE(file, packedSize);
        appendU32BE(file, entry.unpackedSize.value_or(packedSize));
        appendU32BE(file, 0);
        dataOffset += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const auto& entry : entries) file.insert(file.end(), entry.data.begin(), entry.data.end());
    return file;
}

Bytes workedExamplePackedBlock() {
    // Two bit words, their XOR as checksum (C0058704 ^ 00185848 = C01DDF4C), then the unpacked
    // length, 0x1E = 30.
    return {0xC0, 0x05, 0x87, 0x04, 0x00, 0x18, 0x58, 0x48, 0xC0, 0x1D, 0xDF, 0x4C, 0x00, 0x00, 0x00, 0x1E};
}

std::vector<FixtureEntry> workedExampleEntries() {
    return {
        {"ABC.BIN", workedExamplePackedBlock(), std::nullopt, 30, std::nullopt},
        {"XYZ.TXT", bytesOf("xyz"), std::nullopt, std::nullopt, std::nullopt},
    };
}
