// Layout of archives: a little-endian directory of entries, each stored
// plain or as an LZSS-compressed block.
//
//   offset 0   count    u16  number of directory records (up to 65535)
//   offset 2   records  22 bytes each, back to back:
//                name[13] (ends at the first NUL, or after 13 characters),
//                size u32 (bytes of the stored block), offset u32 (from the
//                start of the archive), compressed u8 (nonzero: LZSS block)
//   anywhere   the stored blocks, found through their offsets
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t kArchiveHeaderSize = 2;   // the count, bytes
inline constexpr std::size_t kArchiveRecordSize = 22;  // bytes of one directory record
inline constexpr std::size_t kArchiveNameField = 13;   // bytes of the name field

// One directory record as it stands in the file.
struct ArchiveRecord {
    std::string name;  // up to 13 characters
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    bool compressed = false;
};

// Reads the 22 bytes at `raw`; any nonzero flag byte means compressed.
ArchiveRecord parseArchiveRecord(const std::uint8_t* raw);

// Writes `record` as 22 bytes at `raw`: the name NUL-padded to 13 bytes (cut
// at 13), size, offset and a flag byte of 1 or 0.
void storeArchiveRecord(const ArchiveRecord& record, std::uint8_t* raw);
