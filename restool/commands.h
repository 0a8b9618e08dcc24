// The subcommands of restool; each gives the run's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container.h"

struct InventoryOptions {
    std::vector<std::string> files;
    std::optional<ContainerFormat> format;  // none: detect from content
    bool json = false;
    bool quiet = false;
    unsigned jobs = 1;  // threads that read a container and decode its entries (test only)
    bool allowShared = false;  // decode entries that share data past the bound (test only; data_sharing.h)
};

struct ExtractOptions {
    std::string file;
    std::vector<std::string> names;  // exact names or patterns; none: every entry
    std::optional<ContainerFormat> format;
    std::string directory = ".";
    bool force = false;
    bool toStandardOutput = false;
    bool quiet = false;
    unsigned jobs = 1;  // threads that read a container and decode its entries
    bool allowShared = false;  // decode entries that share data past the bound (data_sharing.h)
};

int runList(const InventoryOptions& options);
int runTest(const InventoryOptions& options);
int runExtract(const ExtractOptions& options);

struct CreateOptions {
    std::string output;
    std::vector<std::string> files;  // each becomes an entry named after its file name
    std::optional<ContainerFormat> format;  // none: from the output's name
    bool storeOnly = false;
    std::optional<std::uint16_t> entrySize;  // volume index only
    bool force = false;
    unsigned jobs = 1;  // threads that pack entries
};

struct ReplaceOptions {
    std::string container;
    std::vector<std::string> replacements;  // NAME=FILE
    std::vector<std::string> additions;     // FILE, as an entry named after its file name
    std::vector<std::string> removals;      // NAME
    std::optional<ContainerFormat> format;
    std::string output;  // empty: the container itself
    bool storeOnly = false;
    bool force = false;
    unsigned jobs = 1;  // threads that pack new entries
};

int runCreate(const CreateOptions& options);
int runReplace(const ReplaceOptions& options);
