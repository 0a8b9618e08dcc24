// Visiting the containers named on the command line: each file in turn and,
// after a volume index, every resource file it lists, looked up in the
// index's own directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input_file.h"
#include "messages.h"

struct ContainerVisitor {
    std::function<void(const OpenedContainer&)> visit;
    // A container that could not be read at all; already reported on
    // standard error, and the status raised to 2.
    std::function<void(const std::string& file, const std::string& reason)> unreadable;
};

void walkContainers(const std::vector<std::string>& files, std::optional<ContainerFormat> format,
                    RunStatus& status, const ContainerVisitor& visitor);
