// A container held whole in memory: a resource file, an archive, or a
// volume index (which lists resource files and holds no entries). Opened
// from a path or from bytes, with its format detected from its content or
// given; its entries in table order; an entry's bytes decoded and checked.
//
//   restool::Result<restool::Container> opened = restool::Container::open("sample.res");
//   if (!opened) return fail(opened.problem());
//   for (const restool::Entry& entry : opened->entries())
//       std::printf("%s %llu\n", entry.name.c_str(), static_cast<unsigned long long>(entry.size));
//   restool::Result<std::vector<std::uint8_t>> bytes = opened->read(0);
//
// A Container is a handle: copies share one read-only state, which lives
// as long as the last of them. Its calls may be made from several threads
// at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "restool/entry_condition.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/problem.h"

namespace restool {

enum class Format { Resource, Archive, VolumeIndex };

// How an entry's data is stored: as it stands, as a packed block of the
// backward coder (resource files), or as an LZSS block (archives).
enum class Method { Stored, Packed, Lzss };

// Every format the library reads and writes, in the order restool names them.
RESTOOL_API std::vector<Format> knownFormats();

// "res", "arc", "vol": the keys restool's --format takes.
RESTOOL_API const char* formatKey(Format format);
// "resource file", "archive", "volume index".
RESTOOL_API const char* formatDescription(Format format);
// The format of a key; none for anything else.
RESTOOL_API std::optional<Format> formatFromKey(std::string_view key);
// "stored", "packed", "lzss".
RESTOOL_API const char* methodName(Method method);

struct Entry {
    std::string name;              // the exact bytes of the table
    std::uint64_t size = 0;        // bytes once decoded, as the table declares them
    std::uint32_t storedSize = 0;  // bytes of stored data in the file
    Method method = Method::Stored;
    std::uint32_t offset = 0;      // of the stored data, from the start of the file
    bool dataOutsideFile = false;  // the table puts the stored data past the end of the file
};

// One resource file a volume index lists.
struct ListedFile {
    std::string name;
    std::uint32_t offset = 0;  // of its entry, inside the plain index
};

// What a volume index's header says about the index itself.
struct VolumeIndexFacts {
    bool packed = false;           // behind its packed header
    std::uint32_t storedSize = 0;  // bytes of index data in the file
    std::uint32_t size = 0;        // bytes of the plain index
    std::uint16_t entrySize = 0;   // distance between entries of the plain index
};

// "ok", "data outside the file", ... as restool prints it.
RESTOOL_API const char* conditionText(EntryCondition condition);
// "ok", "data_outside_file", ... as restool's JSON gives it.
RESTOOL_API const char* conditionKey(EntryCondition condition);

// For a program, not a library: from now on a mapped input that can no
// longer be read where it is touched (another program shortened it, or its
// device failed) ends the process at once, status 2, after removing every
// temporary file of a write in progress, with the message "restool: an
// input file was shortened while it was read, or a read of it failed" on
// standard error. Without it such a fault is the system's own (SIGBUS on
// POSIX, an access violation on Windows): the library never ends the
// process itself. A shortened file that still reads (the part of its last
// page past its new end reads as zeros) is found either way, as Damaged.
RESTOOL_API void endProcessOnUnreadableInput();

class RESTOOL_API Container {
public:
    // The file at `path` ("-": standard input), read whole (a regular file
    // is mapped), as `format` or as its content shows. Problems: NotFound,
    // System, Damaged (not a container of the format, or its tables do not
    // hold), OutOfMemory.
    // A note given on the way (an unfinished write of the set the file
    // belongs to, completed or taken back first) goes to no one.
    static Result<Container> open(const std::string& path, std::optional<Format> format = std::nullopt);
    // The same, the note handed to `events`.
    static Result<Container> open(const std::string& path, std::optional<Format> format, Events& events);
    // A container whose whole file is `bytes`; `name` stands for its path
    // in messages and decides nothing else.
    static Result<Container> fromBytes(std::vector<std::uint8_t> bytes, std::optional<Format> format = std::nullopt,
                                       std::string name = "(memory)");

    Format format() const;
    const std::string& path() const;  // as given
    std::uint64_t fileSize() const;
    // The entries, in table order; none for a volume index.
    const std::vector<Entry>& entries() const;
    // A volume index's files, in index order; none otherwise.
    const std::vector<ListedFile>& listedFiles() const;
    // A volume index's header; all zero otherwise.
    const VolumeIndexFacts& volumeIndex() const;

    // The entry named `name`: the one of exactly these bytes, else the
    // first whose name differs only in letter case.
    std::optional<std::size_t> find(std::string_view name) const;
    // Entry `index`'s bytes, decoded and checked. Problems: Damaged (its
    // condition's text as the message), OutOfMemory, Invalid (no such index).
    Result<std::vector<std::uint8_t>> read(std::size_t index) const;
    // Entry `index`'s bytes decoded straight into `into`, which must hold at
    // least the entry's declared size (Entry::size); nothing is written
    // past that size. Gives the bytes written. Problems: as read(), and
    // Invalid when `into` is smaller than the declared size, except that a
    // declared size the stored data cannot give is Damaged whatever the
    // room (so a caller may ask with no room before it allocates).
    Result<std::size_t> readInto(std::size_t index, std::span<std::uint8_t> into) const;
    // What decoding entry `index` finds, without keeping its bytes.
    EntryCondition check(std::size_t index) const;

    // The whole file's bytes, as read.
    std::span<const std::uint8_t> bytes() const;

    // The library's own: what it opened (opaque outside it).
    struct State;
    explicit Container(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    const State& state() const { return *state_; }

private:
    std::shared_ptr<const State> state_;
};

}  // namespace restool
