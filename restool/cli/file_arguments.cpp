/*
 * Replaces a list of file arguments, in place and in order, with the paths each one matches.
 */
#include "file_arguments.h"

#include <utility>

#include "restool/program.h"

void expandFileArguments(std::vector<std::string>& files) {
    std::vector<std::string> expanded;
    for (const std::string& file : files)
        for (std::string& path : restool::filesMatchingArgument(file)) expanded.push_back(std::move(path));
    files = std::move(expanded);
}
