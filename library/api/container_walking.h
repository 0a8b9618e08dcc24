// The walk of list and test over public Containers: each file in turn and,
// after a volume index, every resource file it lists (ListingResolver), as
// walkContainers takes them. What cannot be read is reported through the
// Reporter ("FILE: REASON", with the format hint after one of no known
// format, or "FILE: out of memory") and handed to `unreadable`; the walk
// goes on with the next.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "reporter.h"
#include "restool/container.h"

namespace restool {

struct ContainerWalk {
    std::function<void(const Container&)> container;   // a resource file or an archive
    std::function<void(const Container&)> volumeIndex;  // before the files it lists
    std::function<void(const std::string& file, const std::string& reason)> unreadable;
};

void walkPublicContainers(const std::string& file, std::optional<Format> format, Reporter& report,
                          const ContainerWalk& walk);

}  // namespace restool
