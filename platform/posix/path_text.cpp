#include "platform/path_text.h"

namespace platform {

std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(text); }

std::string textOfPath(const std::filesystem::path& path) { return path.string(); }

bool separatesFolders(char c) { return c == '/'; }

char shownSeparator() { return '/'; }

// A '\' is an ordinary byte of a file name here.
std::string fileNameInPath(const std::string& path) {
    return path.substr(path.rfind('/') + 1);  // npos + 1 is 0: the whole path
}

std::vector<std::string> filesMatchingArgument(const std::string& argument) { return {argument}; }

}  // namespace platform
