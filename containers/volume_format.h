// Layout of the volume index "vol.cnf", which lists the resource files that
// make up the game's data.
//
// The index is stored plain, or behind a 16-byte header whose first 7 bytes
// are "ABASECP" (the eighth is not examined), numbers big-endian:
//
//   offset 8   unpackedSize  u32  length of the index once unpacked
//   offset 12  packedSize    u32  length of the stored data that follows
//
// Equal sizes mean the stored data is the plain index; otherwise it is a
// packed block of the backward coder, which the reader unpacks in place in
// one buffer of unpackedSize bytes. The plain index:
//
//   offset 0   count      u16
//   offset 2   entrySize  u16  distance between entries (any value, 0 too)
//   offset 4   entries    the first 8 bytes of each are a resource file's
//                         name (ends at the first NUL, or after 8 characters)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kVolumeMagic[] = "ABASECP";  // the header's first 7 bytes
inline constexpr std::size_t kVolumeMagicLength = 7;
inline constexpr std::size_t kVolumeMagicField = 8;       // bytes of the magic field; the sizes follow
inline constexpr std::size_t kVolumeHeaderSize = 16;      // magic field and both sizes
inline constexpr std::size_t kVolumeIndexHeaderSize = 4;  // count and entrySize of the plain index
inline constexpr std::size_t kVolumeNameField = 8;        // bytes of a name

// True when `name` is the volume index's: "vol.cnf" in any letter case,
// with nothing before or after it (so no directory part either).
bool isVolumeIndexName(const std::string& name);

// True when the `size` bytes at `bytes` start with the packed-index magic.
bool hasVolumeMagic(const std::uint8_t* bytes, std::size_t size);

// True when the 8 bytes at `field` are a name field as restool's writer
// fills it from a name it takes: a plain file name of bytes from the space
// up (UTF-8 letters too), no DEL, padded with NULs to the end of the field.
bool volumeNameAsWritten(const std::uint8_t* field);

// The name held in the 8 bytes at `raw`.
std::string volumeNameAt(const std::uint8_t* raw);

// True when a plain index of `size` bytes holds its count and entrySize and
// the 8 name bytes of every entry it lists.
bool volumeIndexHoldsItsEntries(const std::uint8_t* index, std::size_t size);
