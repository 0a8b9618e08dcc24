// The walk of list and test over public Containers: walkContainers
// (container_walk.h), each file it opens handed over as a Container.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "reporter.h"
#include "restool/container.h"

namespace restool {

struct ContainerWalk {
    std::function<void(const Container&)> container;    // a resource file or an archive
    std::function<void(const Container&)> volumeIndex;  // before the files it lists
    std::function<void(const std::string& file, const std::string& reason)> unreadable;
};

void walkPublicContainers(const std::string& file, std::optional<Format> format, Reporter& report,
                          const ContainerWalk& walk);

}  // namespace restool
