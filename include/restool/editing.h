// New containers and containers edited: `create` builds one (or a whole
// volume set) from files, from a folder or from bytes in memory; `replace`
// rebuilds one with entries replaced, added or removed. Every entry is
// packed when that is smaller (the exact-optimal packers), one left alone
// keeps its stored bytes and its table record exactly, and every new file
// is read back before it is moved into place: written whole, or not at all
// (a volume set too, all its files or none, under a journal beside its
// index that the next call finishes or takes back when a run stopped).
//
//   restool::ReplaceOptions options;
//   options.container = "game.res";
//   options.replacements = {"README.TXT=de.txt"};
//   restool::Events events;
//   restool::Result<restool::EditOutcome> done = restool::replace(options, events);
//   if (done && done->problem) std::fprintf(stderr, "%s\n", done->problem->text().c_str());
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

// An entry given as bytes in memory: `name` exactly as the table holds it.
struct NamedBytes {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct CreateOptions {
    std::string output;               // the file made ("vol.cnf": the index, the resource files beside it)
    std::vector<std::string> files;   // each an entry named after its file name (all after the last '/')
    std::vector<NamedBytes> entries;  // after the files, in this order
    // Every regular file in it, in name order, after the others; for a
    // volume index, every folder in it a listed resource file of the
    // files in that folder (the whole set is made).
    std::string fromDirectory;
    std::string like;                        // a container or volume index whose layout to mirror
    std::optional<Format> format;            // none: from `like`, else from the output's name
    bool storeOnly = false;                  // new entries stored as they stand
    std::optional<std::uint16_t> entrySize;  // a volume index's bytes per entry (8 to 65535; default 8)
    bool force = false;                      // an existing output is replaced
    unsigned jobs = 1;                       // threads that pack entries
};

struct ReplaceOptions {
    std::string container;
    std::vector<std::string> replacements;  // NAME=FILE: the entry NAME (any letter case) gets FILE's bytes
    std::vector<std::string> additions;     // FILE, as an entry named after its file name
    std::vector<std::string> removals;      // NAME
    std::vector<std::string> updates;       // FILE: replaces the entry of its name, or is added
    std::string fromDirectory;              // each file in it replaces the entry of its name (any letter case)
    std::string into;                       // through a volume index: the listed resource file that takes new entries
    std::optional<Format> format;           // of the container; none: from its content
    std::string output;                     // empty: the container itself
    bool storeOnly = false;
    bool pack = false;    // a volume index read plain is packed (when that is smaller)
    bool force = false;   // a read-only container, or an existing output, is replaced
    bool backup = false;  // the old content of each file replaced kept as its name + backupSuffix
    std::string backupSuffix = "~";
    unsigned jobs = 1;  // threads that pack new entries
};

// One file in place: its path, what it holds, and what changed in it (the
// entries' names as the file holds them).
struct WrittenFile {
    std::string path;
    Format format = Format::Resource;
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> replaced;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::string backup;  // where the old content was kept; empty when it was not
};

// What a create or a replace did. Every message on the way (the one of
// `problem` too) was handed to the Events first, in order.
struct EditOutcome {
    std::vector<WrittenFile> written;    // in the order they went into place; none when nothing was written
    std::vector<std::string> unmatched;  // files of `fromDirectory` not used
    int status = 0;  // as restool gives it: 0 done, 1 a file failed, 2 a request or an input unusable
    // What stopped the run before anything was written: Exists (the output
    // is there, no `force`), NotFound and System (an input that cannot be
    // read: its errno and the call), Damaged (a container that cannot be
    // read or kept), Invalid (options that do not go together, nothing to
    // put in), Cancelled (the progress callback said stop), OutOfMemory.
    std::optional<Problem> problem;
};

// The outcome, also of a run that failed (its `problem`); a Problem only
// when not even that could be had (OutOfMemory).
RESTOOL_API Result<EditOutcome> create(const CreateOptions& options, Events& events);
RESTOOL_API Result<EditOutcome> replace(const ReplaceOptions& options, Events& events);

}  // namespace restool
