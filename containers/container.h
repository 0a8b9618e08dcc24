// A format-neutral view of a container held whole in memory: what it is and
// where each entry's stored data lies. Readers build it from the file's bytes
// (containers/*_reader.h) and never print; entry_decoding.h turns an entry
// back into its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <cstddef>
#include <string>
#include <vector>

#include "byte_buffer.h"  // ByteView, which the readers take

enum class ContainerFormat { Resource, Archive, VolumeIndex };

// How an entry's data is stored: as it stands, as a packed block of the
// backward coder (resource files), or as an LZSS block (archives).
enum class EntryMethod { Stored, Packed, Lzss };

// The short names used on the command line and in JSON: "res", "arc", "vol".
const char* formatKey(ContainerFormat format);
// "resource file", "archive", "volume index".
const char* formatDescription(ContainerFormat format);
// "stored", "packed", "lzss".
const char* methodName(EntryMethod method);
// The format named by "res", "arc" or "vol"; none for anything else.
std::optional<ContainerFormat> formatFromKey(const std::string& key);

struct ContainerEntry {
    std::string name;
    std::uint64_t size = 0;        // bytes once decoded, as the container declares them
    std::uint32_t storedSize = 0;  // bytes of stored data in the file
    EntryMethod method = EntryMethod::Stored;
    std::uint32_t offset = 0;      // of the stored data, from the start of the file
};

// What the header of a volume index says about the index itself.
struct VolumeIndexInfo {
    bool packed = false;             // behind the "ABASECP" header with a packed block
    std::uint32_t storedSize = 0;    // bytes of index data in the file
    std::uint32_t size = 0;          // bytes of the plain index
    std::uint16_t entrySize = 0;     // distance between entries in the plain index
};

// For a volume index the entries are the resource files it lists: name and
// the offset of the entry inside the plain index; sizes 0, method stored.
struct Container {
    ContainerFormat format = ContainerFormat::Resource;
    std::vector<ContainerEntry> entries;
    VolumeIndexInfo volume;  // only for ContainerFormat::VolumeIndex
};

// A container, or the reason why the bytes are not one.
struct ContainerRead {
    std::optional<Container> container;
    std::string error;
};

// The readers' reason for a table that reaches past the end of the file:
// "`table` needs N bytes, the file has M".
std::string tableDoesNotFit(const std::string& table, std::uint64_t needed, std::size_t fileSize);
