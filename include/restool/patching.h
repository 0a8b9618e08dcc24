// Patch packages: the changes between two copies of a container, or of a
// whole volume set, in a file that rebuilds the modified copy byte for
// byte from the original one and carries nothing the original holds
// already. An entry the modified copy keeps as the original stores it is
// named, not carried; a changed entry carries its new content (as a delta
// against the original's entry where that is smaller), which the patch's
// apply packs again as the modified copy packed it.
//
//   restool::Result<restool::PatchCreated> made =
//       restool::createPatch("orig/vol.cnf", "mod/vol.cnf", "fan.rtpatch", {}, events);
//   restool::Result<restool::PatchApplied> applied =
//       restool::applyPatch("fan.rtpatch", "game/vol.cnf", {}, events);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "restool/events.h"
#include "restool/export.h"
#include "restool/problem.h"

namespace restool {

// A file a patch needs or produces: its name (the index's own, or one the
// index lists), size and SHA-256 (64 hexadecimal digits).
struct PatchFile {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;
};

// What a patch does to one produced container: its entries' names, by
// what happens to them.
struct PatchFileChanges {
    std::string name;        // the produced file
    bool unchanged = false;  // the needed file of its name as it is
    bool rebuilt = true;     // rebuilt entry by entry (false: carried as bytes)
    std::vector<std::string> changed;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::size_t kept = 0;  // entries whose stored block is the original's
};

// A patch file's size by part, in bytes.
struct PatchSizes {
    std::uint64_t total = 0;
    std::uint64_t header = 0;
    std::uint64_t identities = 0;
    std::uint64_t body = 0;  // as stored (packed when that is smaller)
    std::uint64_t bodyUnpacked = 0;
    std::uint64_t layout = 0;    // of the unpacked body: names, table records, where each entry comes from
    std::uint64_t contents = 0;  // of the unpacked body: new contents and the deltas' new bytes
};

struct PatchDescription {
    unsigned version = 0;
    bool volumeSet = false;
    std::vector<PatchFile> needs;
    std::vector<PatchFile> produces;
    std::vector<PatchFileChanges> changes;  // one per produced file, in its order
    PatchSizes sizes;
};

struct PatchCreateOptions {
    bool force = false;  // the patch file may replace an existing file
};

struct PatchCreated {
    PatchDescription patch;
    int status = 0;  // as restool gives it: 0
};

// Writes to `patch` the patch that turns `original` into `modified`: each a
// container, or a volume index standing for its whole set. The patch is
// applied in memory to `original` and checked to give `modified` byte for
// byte before it is written. Problems: NotFound (a file of either side),
// Damaged (not a container, or a set whose files cannot be read), Exists
// (`patch` is there without `force`), System, OutOfMemory.
RESTOOL_API Result<PatchCreated> createPatch(const std::string& original, const std::string& modified,
                                             const std::string& patch, const PatchCreateOptions& options,
                                             Events& events);

struct PatchApplyOptions {
    // Where the produced files go: the produced container, or the produced
    // index with the set's other files beside it. Empty: over `original`
    // (its set) in place.
    std::string output;
};

struct PatchApplied {
    bool alreadyApplied = false;       // the output held the produced files already; nothing was written
    std::vector<std::string> written;  // the paths written, the index last
    int status = 0;                    // as restool gives it: 0, or 1 when a file could not be put in place
};

// Applies the patch at `patch` to `original` (a container, or the index of
// the set). Every needed file is checked against its identity first: one
// that differs is named with what differs ("FILE: is not the file the
// patch needs: SIZE bytes, the patch needs SIZE" or "...: its SHA-256
// differs"), and nothing is written. Every produced file is built and
// checked against its identity before anything is put in place; a set is
// put in place whole or not at all, as replace writes one. Files that are
// the produced ones already: alreadyApplied, nothing written. Problems:
// NotFound (the patch, or a needed file), Damaged (the patch is damaged or
// truncated, a needed file differs, or a produced file fails its
// identity), System, OutOfMemory, Cancelled.
RESTOOL_API Result<PatchApplied> applyPatch(const std::string& patch, const std::string& original,
                                            const PatchApplyOptions& options, Events& events);

// What the patch at `patch` needs, produces and changes, and its size by
// part. Problems: NotFound, System, Damaged (a damaged or truncated patch).
RESTOOL_API Result<PatchDescription> describePatch(const std::string& patch);
// The same for a patch held in memory; `name` for the problem's file.
RESTOOL_API Result<PatchDescription> describePatchBytes(std::span<const std::uint8_t> patch,
                                                        const std::string& name = "(memory)");

}  // namespace restool
