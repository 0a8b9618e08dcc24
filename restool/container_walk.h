// Visiting the containers named on the command line: each file in turn and,
// after a volume index, every resource file it lists, looked up in the
// index's own directory. A listed name is always a file there, "-" too
// ("./-"), and a file listed again (the same name in any letter case) is
// visited once, with a note for each later listing. A container whose
// handling runs out of memory is reported as "FILE: out of memory" (status
// 2) and the walk goes on with the next.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"
#include "opened_container.h"

struct ContainerVisitor {
    std::function<void(const OpenedContainer&)> container;
    // A volume index, before the files it lists are visited; none: only
    // those files are.
    std::function<void(const OpenedVolumeIndex&)> volumeIndex;
    // A container that could not be read at all; already reported on
    // standard error, and the status raised to 2.
    std::function<void(const std::string& file, const std::string& reason)> unreadable;
};

void walkContainers(const std::vector<std::string>& files, std::optional<ContainerFormat> format,
                    Reporter& report, const ContainerVisitor& visitor);

// The path of a resource file that the volume index at `indexPath` lists
// as `listed`: in the index's directory, "." for an index in the current
// one or read from standard input.
std::string listedFilePath(const std::string& indexPath, const std::string& listed);
