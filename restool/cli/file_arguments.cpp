#include "file_arguments.h"

#include <utility>

#include "platform/path_text.h"

void expandFileArguments(std::vector<std::string>& files) {
    std::vector<std::string> expanded;
    for (const std::string& file : files)
        for (std::string& path : platform::filesMatchingArgument(file)) expanded.push_back(std::move(path));
    files = std::move(expanded);
}
