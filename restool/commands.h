// The subcommands of restool; each gives the run's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "restool/container.h"

struct InventoryOptions {
    std::vector<std::string> files;
    std::vector<std::string> names;         // exact names or patterns (-n); none: every entry
    std::vector<std::string> exclusions;    // patterns of entries left out
    std::optional<restool::Format> format;  // none: detect from content
    bool json = false;
    bool quiet = false;
    unsigned jobs = 1;         // threads that read a container and decode its entries (test only)
    bool allowShared = false;  // decode entries that share data past the bound (test only; data_sharing.h)
};

struct ExtractOptions {
    std::string file;
    std::vector<std::string> names;       // exact names or patterns (after FILE, and -n); none: every entry
    std::vector<std::string> exclusions;  // patterns of entries left out
    std::optional<restool::Format> format;
    std::string directory = ".";
    bool force = false;
    bool toStandardOutput = false;
    bool quiet = false;
    bool json = false;         // what was written as one JSON document instead of the lines
    bool keepDamaged = false;  // a damaged entry written as far as it decodes (entry_salvage.h)
    unsigned jobs = 1;         // threads that read a container and decode its entries
    bool allowShared = false;  // decode entries that share data past the bound (data_sharing.h)
    // A volume index: every listed file's entries in `directory` itself,
    // not in a folder of the file's name (set_layout.h).
    bool flat = false;
};

// `diff A B`: status 0 when both hold the same entries, 1 when they
// differ, 2 when a side or a paired entry cannot be read.
struct DiffOptions {
    std::string first;                      // A
    std::string second;                     // B
    std::optional<restool::Format> format;  // of both; none: detect each
    std::vector<std::string> names;         // exact names or patterns (-n); none: every entry
    std::vector<std::string> exclusions;    // patterns of entries left out, on both sides
    bool json = false;
    bool quiet = false;
    bool allowShared = false;
};

int runDiff(const DiffOptions& options);

int runList(const InventoryOptions& options);
int runTest(const InventoryOptions& options);
int runExtract(const ExtractOptions& options);

struct CreateOptions {
    std::string output;
    std::vector<std::string> files;  // each becomes an entry named after its file name
    // Every regular file in it becomes an entry; for a volume index, every
    // folder in it a listed resource file holding the files in that folder.
    std::string fromDirectory;
    std::string like;                       // a container or volume index whose layout to mirror
    std::optional<restool::Format> format;  // none: from --like, else from the output's name
    bool storeOnly = false;
    std::optional<std::uint16_t> entrySize;  // volume index only
    bool force = false;
    bool quiet = false;  // no line per file written
    bool json = false;   // what was written as one JSON document
    unsigned jobs = 1;   // threads that pack entries
};

struct ReplaceOptions {
    std::string container;
    std::vector<std::string> replacements;  // NAME=FILE
    std::vector<std::string> additions;     // FILE, as an entry named after its file name
    std::vector<std::string> removals;      // NAME
    std::vector<std::string> updates;       // FILE: replaces the entry of its name, or is added
    std::string fromDirectory;              // each file in it replaces the entry of its name (any letter case)
    std::string into;                       // through a volume index: the listed resource file that takes new entries
    std::optional<restool::Format> format;
    std::string output;  // empty: the container itself
    bool storeOnly = false;
    bool pack = false;  // a volume index read plain is packed (when that is smaller)
    bool force = false;
    bool backup = false;  // the old content of each file replaced kept as its name + backupSuffix
    std::string backupSuffix = "~";
    bool quiet = false;
    bool json = false;
    unsigned jobs = 1;  // threads that pack new entries
};

int runCreate(const CreateOptions& options);
int runReplace(const ReplaceOptions& options);
