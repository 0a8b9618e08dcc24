// The subcommands of restool; each gives the run's exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "container.h"

struct InventoryOptions {
    std::vector<std::string> files;
    std::optional<ContainerFormat> format;  // none: detect from content
    bool json = false;
    bool quiet = false;
};

struct ExtractOptions {
    std::string file;
    std::vector<std::string> names;  // exact names or patterns; none: every entry
    std::optional<ContainerFormat> format;
    std::string directory = ".";
    bool force = false;
    bool toStandardOutput = false;
    bool quiet = false;
};

int runList(const InventoryOptions& options);
int runTest(const InventoryOptions& options);
int runExtract(const ExtractOptions& options);
