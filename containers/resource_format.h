// Layout of resource files: a big-endian container of named entries, each
// stored plain or packed with the backward bit-stream coder.
//
//   offset 0   count      u16  number of entries
//   offset 2   entrySize  u16  must be 30
//   offset 4   entries    30 bytes each:
//                name[14] (ends at the first NUL, or after 14 characters),
//                offset u32, packedSize u32, unpackedSize u32, unused u32
//   anywhere   the entries' data, found through their offsets
//
// An entry whose two sizes are equal is stored plain; otherwise its data is
// a packed block that unpacks to unpackedSize bytes, and unpackedSize is
// never the smaller of the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kResourceHeaderSize = 4;    // count and entrySize, bytes
inline constexpr std::uint16_t kResourceEntrySize = 30;  // bytes of one table entry
inline constexpr std::size_t kResourceNameField = 14;    // bytes of the name field

// One table entry as it stands in the file.
struct ResourceEntry {
    std::string name;  // up to 14 characters
    std::uint32_t offset = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;

    bool isStored() const { return packedSize == unpackedSize; }
};

// Reads the 30 bytes at `raw`.
ResourceEntry parseResourceEntry(const std::uint8_t* raw);

// Writes `entry` as 30 bytes at `raw`: the name NUL-padded to 14 bytes (cut
// at 14), the three numbers, and the unused field as zero.
void storeResourceEntry(const ResourceEntry& entry, std::uint8_t* raw);
