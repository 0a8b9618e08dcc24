// The three containers read straight from their layouts, without the
// project's readers, and their entries decoded by the plain decoders: the
// independent path that the fuzz targets hold the readers, restool and the
// writers against. Tables are taken whole or not at all; sizes and offsets
// are as the file states them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container.h"
#include "support/bytes.h"

using FileBytes = std::span<const std::uint8_t>;

enum class ReferenceMethod { Stored, Packed, Lzss };

struct ReferenceEntry {
    std::string name;
    std::uint32_t offset = 0;      // of the stored block, from the start of the file
    std::uint32_t storedSize = 0;  // bytes of the stored block
    // Bytes once decoded: a resource entry's unpackedSize, an archive's
    // stored size or, compressed, the N in front of its block (0 when the
    // block does not hold it inside the file).
    std::uint64_t size = 0;
    ReferenceMethod method = ReferenceMethod::Stored;
};

// Count (u16 BE), entrySize (u16 BE) 30, then 30 bytes an entry: name[14],
// offset, packedSize, unpackedSize (u32 BE). None when the header or the
// table does not fit or entrySize is not 30.
std::optional<std::vector<ReferenceEntry>> referenceResourceTable(FileBytes file);

// Count (u16 LE), then 22 bytes a record: name[13], size, offset (u32 LE),
// compressed (u8, nonzero). None when the directory does not fit.
std::optional<std::vector<ReferenceEntry>> referenceArchiveDirectory(FileBytes file);

// The plain index of a volume index file: the file itself, or behind the
// 16-byte "ABASECP" header (sizes u32 BE at 8 and 12) its stored data, and
// unpacked in place in a buffer of the unpacked size when the sizes differ.
// None when the header or the data does not fit, the sizes are the wrong
// way round, the plain index would exceed `budget` bytes or it does not
// unpack.
std::optional<Bytes> referenceVolumePlainIndex(FileBytes file, std::uint64_t budget);

struct ReferenceVolume {
    std::uint16_t entrySize = 0;
    std::vector<std::string> names;  // in index order
    std::vector<std::uint32_t> at;   // where each entry starts in the plain index
};

// The names that the plain index lists; none when it is shorter than its
// count and entrySize say (the 8 name bytes of the last entry included).
std::optional<ReferenceVolume> referenceVolumeNames(const Bytes& plainIndex);

// An entry through the plain decoders, as the games read it.
struct ReferenceDecoding {
    enum Kind {
        Decoded,      // `bytes` hold the entry
        OutsideFile,  // the stored block does not lie wholly in the file
        Failed,       // a packed entry smaller than its block, a packed block that
                      // fails to unpack, or an LZSS block that ends early
        TooLarge,     // it would decode to more than the budget: not tried
    };
    Kind kind = Decoded;
    Bytes bytes;
};

// A packed entry unpacks into a zero-filled buffer of its size (bytes the
// block does not reach stay zero); an LZSS entry decodes to its N bytes.
ReferenceDecoding referenceDecode(FileBytes file, const ReferenceEntry& entry, std::uint64_t budget);

// Letters a-z taken as A-Z, as the formats compare names.
std::string foldedName(const std::string& name);

// Not empty, not "." or "..", and free of '/', '\', ':' and NUL: a name that
// stays inside one directory.
bool plainName(const std::string& name);

// The longest name a new container of `format` can hold: 13 characters in a
// resource file and 12 in an archive (their fields keep a NUL), 8 in a
// volume index.
std::size_t nameMaxOf(ContainerFormat format);

// True when a new container can list `names`: each plain and at most
// `maxLength` characters, no two the same letter case aside.
bool namesFit(const std::vector<std::string>& names, std::size_t maxLength);
