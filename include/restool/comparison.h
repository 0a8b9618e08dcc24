// Two containers (or two volume sets) compared entry by entry: which
// entries were added, removed or changed (by decoded content) from A to B,
// and which could not be compared because a side's entry does not decode.
//
//   restool::Events quiet;
//   restool::Result<restool::Comparison> compared = restool::compare("game.res", "patched.res", {}, quiet);
//   if (!compared) return fail(compared.problem());
//   for (const restool::EntryChange& change : compared->changes)
//       std::printf("%s %s\n", restool::changeName(change.change), change.name.c_str());
//
// Each side is its file or, for a volume index, the entries of every
// resource file it lists, in the order listed. Entries pair by exact name
// (letter case counts); where a side holds several entries of one name, the
// first of A pairs with the first of B, and so on; the rest are added or
// removed. Only paired entries are decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "restool/container.h"
#include "restool/events.h"
#include "restool/export.h"
#include "restool/problem.h"

namespace restool {

struct CompareOptions {
    std::optional<Format> format;         // of both sides; none: each detected from its content
    std::vector<std::string> names;       // exact names or shell patterns, any letter case; none: every entry
    std::vector<std::string> exclusions;  // patterns of entries left out, on both sides
    // Decode entries that share stored data past the bound a container's
    // size gives; without it such an entry is damaged.
    bool allowShared = false;
};

enum class Change { Changed, Removed, Added, Damaged };

// "changed", "removed", "added", "damaged".
RESTOOL_API const char* changeName(Change change);

struct EntryChange {
    Change change = Change::Changed;
    std::string name;  // the exact bytes of the table
    // Added and removed: the declared size of the side that holds it;
    // changed: the decoded sizes; damaged: the declared sizes. None: no
    // entry on that side.
    std::optional<std::uint64_t> sizeA;
    std::optional<std::uint64_t> sizeB;
    // The container that holds it (for a volume set, the listed resource
    // file); none: no entry on that side.
    std::optional<std::string> fileA;
    std::optional<std::string> fileB;
    // Damaged: why that side's entry could not be compared (kind Damaged,
    // the container as its file); none when that side decoded.
    std::optional<Problem> problemA;
    std::optional<Problem> problemB;
};

struct Comparison {
    // Removed, changed and damaged entries in A's order, then added ones in
    // B's. Empty when a side could not be read.
    std::vector<EntryChange> changes;
    // A side that could not be read at all (each told as a message too);
    // nothing is compared then.
    std::vector<Problem> unreadable;
    bool volumeSet = false;  // a side is a volume index: `fileA` and `fileB` tell the listed files apart
    // 0: the same entries; 1: they differ, an entry is damaged or a name
    // matched nothing; 2: a side could not be read.
    int status = 0;
};

// Compares `a` with `b` ("-": standard input, for one of them). Messages
// (a side that cannot be read, an entry that does not decode, a name that
// matches nothing) go to `events` as they arise. Problems: OutOfMemory;
// Damaged when a file read shrinks under the comparison.
RESTOOL_API Result<Comparison> compare(const std::string& a, const std::string& b, const CompareOptions& options,
                                       Events& events);

}  // namespace restool
