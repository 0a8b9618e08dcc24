// A format-neutral view of a container held whole in memory: what it is and
// where each entry's stored data lies, or for a volume index the files it
// lists. Readers build it from the file's bytes (containers/*_reader.h) and
// never print; entry_decoding.h turns an entry back into its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "byte_buffer.h"  // ByteView, which the readers take

enum class ContainerFormat { Resource, Archive, VolumeIndex };

// Copies into `into` the bytes at `offset` of the file a reader is given,
// all of which lie inside it: how a reader takes a few bytes scattered over
// a large file (an archive's length fields) without touching the memory
// that holds the file, when the caller has a cheaper way. Empty: the
// reader takes them from the file's bytes.
using ScatteredRead = std::function<void(std::uint64_t offset, std::span<std::uint8_t> into)>;

// How an entry's data is stored: as it stands, as a packed block of the
// backward coder (resource files), or as an LZSS block (archives).
enum class EntryMethod { Stored, Packed, Lzss };

// From the format table (format_table.h). The short names used on the
// command line and in JSON: "res", "arc", "vol".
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
    std::uint32_t offset = 0;  // of the stored data, from the start of the file
    // The table puts the stored data, or part of it, past the end of the
    // file read (a file cut short): known from the table alone.
    bool dataOutsideFile = false;
};

// A resource file or an archive: its format and its entries, in table
// order.
struct Container {
    ContainerFormat format = ContainerFormat::Resource;  // Resource or Archive
    std::vector<ContainerEntry> entries;
};

// One resource file that a volume index lists.
struct ListedFile {
    std::string name;
    std::uint32_t offset = 0;  // of its entry, inside the plain index
};

// A volume index: what its header says about the index itself, and the
// resource files it lists, in index order. It holds no entries' data.
struct VolumeIndex {
    bool packed = false;           // behind the "ABASECP" header with a packed block
    std::uint32_t storedSize = 0;  // bytes of index data in the file
    std::uint32_t size = 0;        // bytes of the plain index
    std::uint16_t entrySize = 0;   // distance between entries in the plain index
    std::vector<ListedFile> files;
};

// What a file of any of the three formats holds.
using AnyContainer = std::variant<Container, VolumeIndex>;

// The format of what was read: VolumeIndex, or the container's own.
ContainerFormat formatOf(const AnyContainer& read);

// The readers' reason for a table that reaches past the end of the file:
// "`table` needs N bytes, the file has M".
std::string tableDoesNotFit(const std::string& table, std::uint64_t needed, std::size_t fileSize);
