// Building the new containers of `create` and `replace`: what each is made
// of (a blueprint), the layout of an existing container to mirror, and the
// bytes through the container writers, with a progress line while the
// entries are packed, checked by reading them back before anything is
// written.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "container.h"
#include "new_entry.h"
#include "opened_container.h"
#include "restool/events.h"
#include "result.h"

// What a new container is made of: its entries in their order, and how
// the writer is to build it. A volume index lists names: an entry gives its
// name alone (the file need not exist yet), and the index has an entry
// size of its own; the other formats take the bytes of every entry.
struct Blueprint {
    ContainerFormat format = ContainerFormat::Resource;
    std::vector<NewEntry> entries;
    ContainerWriteOptions write;
    bool namesOnly = false;
    bool plainIndex = false;  // a volume index read as the plain index, not packed
};

Blueprint emptyBlueprint(ContainerFormat format);

// Every entry of an existing container with its stored block as it stands
// (which must lie inside the file), or every name a volume index lists
// with its entry size; each with its table record as it stands
// (NewEntry::keptRecord).
Result<Blueprint> blueprintOf(const OpenedContainer& opened);
Result<Blueprint> blueprintOf(const OpenedVolumeIndex& opened);

// A fresh entry called `name`, with the bytes of the file at `path`; the
// reason is for a message about `path`.
Result<NewEntry> entryFromFile(const std::string& name, const std::string& path,
                               platform::Opening opening = platform::Opening::AsNamed);

// The layout of an existing container that a new one mirrors (create
// --like): the names in their order, those whose data the original stores
// as it stands (letter case folded), and a volume index's entry size.
struct LayoutModel {
    ContainerFormat format = ContainerFormat::Resource;
    std::vector<std::string> order;
    std::set<std::string> storedPlain;
    std::optional<std::uint16_t> entrySize;
};

LayoutModel layoutOf(const OpenedFile& opened);

// Puts `entries` in the model's order (names matched in any letter case),
// those it does not hold after them in name order; an entry the model
// stores as it stands is stored so again, whether packing would be smaller
// or not (the others are packed when that is smaller, as always).
void arrangeLike(std::vector<NewEntry>& entries, const LayoutModel& model);

// The whole new container, read back (readBackProblem) before it is given;
// otherwise the reason: the writers' message, which names the entry, or
// what reading it back found ("out of memory" when decoding an entry could
// not get the memory), or "cancelled" when the progress step that `events`
// is handed while the entries are packed (naming `output`) says stop (the
// packing in hand is ended first). Throws std::bad_alloc when building runs
// out of memory.
Result<std::vector<std::uint8_t>> buildContainer(ContainerFormat format, const std::vector<NewEntry>& entries,
                                                 const ContainerWriteOptions& options, const std::string& output,
                                                 restool::Events& events);

// Threads for packing `entries` on -j `jobs`, capped as the decoding
// threads are.
unsigned packingThreads(unsigned jobs, std::size_t entries);
