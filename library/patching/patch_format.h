// A patch as the library holds it, and its file (docs/formats.md, "Patch
// files"): the identities of the files it needs and of those it produces,
// and for each produced file how it is built from the needed ones. The
// reader takes untrusted bytes: every count and size is checked against
// what is left of the patch and the formats' limits before anything is
// made of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "result.h"
#include "sha256.h"

inline constexpr std::uint32_t kNoReference = 0xFFFFFFFF;

struct FileIdentity {
    std::string name;  // a plain file name: the index's, or one the index lists
    std::uint64_t size = 0;
    Sha256Digest hash{};
};

// Bytes given outright (`reference` none) or as a delta: the first
// `prefix` and the last `suffix` bytes of the reference, with `middle`
// between them. The reference is entry `entry` of needed file `file`,
// decoded, or that file's bytes themselves when `entry` is kNoReference.
struct CodedBytes {
    std::uint32_t file = kNoReference;
    std::uint32_t entry = kNoReference;
    std::uint64_t prefix = 0;
    std::uint64_t suffix = 0;
    std::vector<std::uint8_t> middle;

    bool delta() const { return file != kNoReference; }
};

enum class EntrySource : std::uint8_t {
    Kept = 0,         // the stored block of needed file `file`'s entry `entry`, as it stands
    Content = 1,      // `bytes` decoded: stored as they stand (method Stored) or coded by the writer
    StoredBytes = 2,  // `bytes` are the stored block, of `method`, decoding to `size` bytes
};

enum class EntryChange : std::uint8_t { Same = 0, Changed = 1, Added = 2 };

struct PatchEntry {
    std::string name;
    EntryChange change = EntryChange::Same;
    EntrySource source = EntrySource::Kept;
    std::uint32_t file = kNoReference;  // Kept: where the block is
    std::uint32_t entry = kNoReference;
    EntryMethod method = EntryMethod::Stored;
    std::uint64_t size = 0;  // StoredBytes: the decoded size
    CodedBytes bytes;
    // The table record, XOR the record of needed file `recordFile`'s entry
    // `recordEntry` when that is not kNoReference (most bytes then are 0).
    std::uint32_t recordFile = kNoReference;
    std::uint32_t recordEntry = kNoReference;
    std::vector<std::uint8_t> record;
};

enum class ProducedKind : std::uint8_t {
    Copy = 0,       // needed file `copyOf` as it is
    Container = 1,  // the container written from `entries`
    Whole = 2,      // `whole`, the file's bytes
};

struct ProducedFile {
    FileIdentity identity;
    ProducedKind kind = ProducedKind::Copy;
    std::uint32_t copyOf = 0;
    ContainerFormat format = ContainerFormat::Resource;
    bool storeOnly = false;  // a volume index: the plain index
    std::uint16_t entrySize = 8;
    std::vector<PatchEntry> entries;
    std::vector<std::string> removed;  // entries of the matching needed file it no longer holds
    CodedBytes whole;
};

struct Patch {
    bool volumeSet = false;  // the first needed and the first produced file are indexes
    std::vector<FileIdentity> needed;
    std::vector<ProducedFile> produced;
};

// What a patch file's parts take, in bytes, for `show`.
struct PatchPartSizes {
    std::uint64_t header = 0;
    std::uint64_t identities = 0;
    std::uint64_t body = 0;       // stored
    std::uint64_t bodyPlain = 0;  // once unpacked
    std::uint64_t layout = 0;     // of bodyPlain: names, records, sources
    std::uint64_t contents = 0;   // of bodyPlain: the bytes given outright and the deltas' middles
};

std::vector<std::uint8_t> writePatch(const Patch& patch, PatchPartSizes* sizes = nullptr);

// The patch in `file`, or what is wrong with it ("truncated patch: ...",
// "damaged patch: ...", "not a patch file", "patch format version N is not
// supported").
Result<Patch> readPatch(ByteView file, PatchPartSizes* sizes = nullptr);

// Whether `name` may name a file of a patch: not empty, not "." or "..",
// no '/', '\', ':' or NUL, at most 255 bytes.
bool plainFileName(const std::string& name);
