// The containers a `replace` may rebuild and the changes made to them:
// one container alone, or a volume index and the resource files it lists.
// An entry changes only when its bytes do: a file that holds an entry's
// bytes already leaves it as it stands, stored bytes and all, and is not
// counted as replaced.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "container_building.h"
#include "reporter.h"
#include "restool/editing.h"

// One container a replace may rebuild, with what changed in it so far.
struct Target {
    std::string path;
    Blueprint blueprint;
    std::string listedAs;            // a resource file reached through a volume index: the name it lists
    std::set<std::string> replaced;  // names, as the container holds them
    std::vector<std::string> added;
    std::vector<std::string> removed;
    bool touched = false;

    // The first entry of `name` in any letter case.
    std::optional<std::size_t> entryNamed(const std::string& name) const;
};

// The containers of a replace. Entries are looked for in the entry
// targets; new ones go to `addTarget`, or (a volume index, --add of a
// resource file, `listedAdditions`) to the index's list.
struct Targets {
    std::vector<Target> all;
    std::optional<std::size_t> index;  // the volume index, when entries go through it
    std::size_t addTarget = 0;
    std::vector<bool> listedAdditions;  // for each --add: the index lists the file (not an entry of one)
    std::string container;              // as named on the command line, for messages

    bool holdsEntries(std::size_t i) const { return !index || i != *index; }
};

// Gives entry `at` of `target` the bytes of the file at `path`, unless it
// holds them already; false, reported, when the file cannot be read.
bool replaceEntry(Target& target, std::size_t at, const std::string& path, Reporter& report,
                  platform::Opening opening = platform::Opening::AsNamed);

// The changes of the command line, in this order: --from-dir, NAME=FILE,
// --update, --remove, --add. False, reported, when one cannot be made.
// The files of --from-dir that match nothing go to `unused`.
bool applyChanges(Targets& targets, const restool::ReplaceOptions& options, Reporter& report,
                  std::vector<std::string>& unused);
