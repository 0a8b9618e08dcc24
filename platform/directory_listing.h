// The names in a directory, and a file found by its name in any letter
// case (the games' own file systems ignore case; files copied from a disc
// often come out in lower case).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace platform {

struct DirectoryListing {
    std::vector<std::string> regularFiles;  // names (not paths), sorted bytewise
    std::vector<std::string> directories;   // likewise, links to one left out
    SystemError error;                      // code 0: the directory was read
};

// The regular files and the directories directly in `directory` (links
// are not followed and not listed; neither are "." and ".."), by name.
DirectoryListing listRegularFiles(const std::string& directory);

}  // namespace platform
