/*
 * Lays out a container from entry descriptions without asking whether they make sense.
 * forgedBlockPositions works out where the blocks will stand, and forgeContainer uses those places
 * as default offsets, writes the table, then appends the blocks in the same order. A field set by
 * the caller changes only the table, never the placement.
 */
#include "container_forging.h"

#include "lzss_encoder.h"
#include "reverse_packer.h"

namespace {

// Of the 30 bytes, 14 are the name field and 12 the three sizes and offsets; the last 4 stay zero.
// An archive row is 13 + 4 + 4 + 1 = 22.
constexpr std::size_t kResourceRow = 30;
constexpr std::size_t kArchiveRow = 22;

void putU16BE(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}
void putU32BE(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void putU32LE(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Two entries take 2 + 22 * 2 = 46 bytes in an archive and 4 + 30 * 2 = 64 in a resource file.
std::size_t headerAndTable(ContainerFormat format, std::size_t count) {
    return format == ContainerFormat::Archive ? 2 + kArchiveRow * count : 4 + kResourceRow * count;
}

}  // namespace

// Goes by the real block lengths and ignores any offset or storedSize the entry sets. Archive
// blocks of 5 and 3 bytes land at 46 and 51.
std::vector<std::uint32_t> forgedBlockPositions(ContainerFormat format, const std::vector<ForgedEntry>& entries) {
    std::vector<std::uint32_t> positions;
    std::size_t at = headerAndTable(format, entries.size());
    for (const ForgedEntry& entry : entries) {
        positions.push_back(static_cast<std::uint32_t>(at));
        at += entry.block.size();
    }
    return positions;
}

Bytes forgeContainer(ContainerFormat format, const std::vector<ForgedEntry>& entries) {
    const std::vector<std::uint32_t> positions = forgedBlockPositions(format, entries);
    Bytes file(headerAndTable(format, entries.size()), 0);
    const auto count = static_cast<std::uint32_t>(entries.size());
    if (format == ContainerFormat::Archive) {
        // An archive's count is little-endian, a resource file's big-endian; only the low 16 bits
        // are kept in either.
        file[0] = static_cast<std::uint8_t>(count);
        file[1] = static_cast<std::uint8_t>(count >> 8);
    } else {
        putU16BE(file, 0, count);
        putU16BE(file, 2, kResourceRow);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ForgedEntry& entry = entries[i];
        const std::uint32_t offset = entry.offset.value_or(positions[i]);
        const std::uint32_t stored = entry.storedSize.value_or(static_cast<std::uint32_t>(entry.block.size()));
        if (format == ContainerFormat::Archive) {
            const std::size_t row = 2 + i * kArchiveRow;
            // Stops at 12 characters so that the last byte of the 13-byte field stays a NUL; the
            // resource branch does the same with 13 of 14.
            for (std::size_t c = 0; c < entry.name.size() && c < 12; ++c)
                file[row + c] = static_cast<std::uint8_t>(entry.name[c]);
            putU32LE(file, row + 13, stored);
            putU32LE(file, row + 17, offset);
            file[row + 21] = entry.compressed ? 1 : 0;
        } else {
            const std::size_t row = 4 + i * kResourceRow;
            for (std::size_t c = 0; c < entry.name.size() && c < 13; ++c)
                file[row + c] = static_cast<std::uint8_t>(entry.name[c]);
            putU32BE(file, row + 14, offset);
            putU32BE(file, row + 18, stored);
            putU32BE(file, row + 22, entry.unpackedSize);
        }
    }
    // Must follow entry order with nothing in between, or the positions computed above would no
    // longer match.
    for (const ForgedEntry& entry : entries) file.insert(file.end(), entry.block.begin(), entry.block.end());
    return file;
}

Bytes codedBlock(ContainerFormat format, const Bytes& data) {
    if (format == ContainerFormat::Archive) return encodeLzss(data.data(), data.size()).block;
    return packReverse(data.data(), data.size()).block;
}
