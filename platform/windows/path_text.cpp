#include "platform/path_text.h"

#include <windows.h>

#include "platform/directory_listing.h"
#include "platform/file_names.h"
#include "wide_text.h"

namespace platform {

namespace {

// "C:out": "out" in the current folder of drive C:, which the system keeps
// for each drive. The library's folder operations take such a path for a
// relative one and go astray ("File name too long"); the system's full
// path of it is the folder meant.
bool driveRelative(const std::wstring& path) {
    const bool drive = path.size() >= 2 && path[1] == L':' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    return drive && (path.size() == 2 || (path[2] != L'\\' && path[2] != L'/'));
}

}  // namespace

std::filesystem::path pathFromText(const std::string& text) {
    std::wstring wide = windows::widened(text);
    if (driveRelative(wide)) {
        const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring full(length, L'\0');
        const DWORD written = length == 0 ? 0 : GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
        if (written > 0 && written < length) {
            full.resize(written);
            wide = std::move(full);
        }
    }
    return std::filesystem::path(wide);
}

// The generic form turns backslashes into slashes: a\b gives a/b.
std::string textOfPath(const std::filesystem::path& path) { return windows::narrowed(path.generic_wstring()); }

bool separatesFolders(char c) { return c == '/' || c == '\\'; }

char shownSeparator() { return '\\'; }

namespace {

// Where the file name in `path` starts: after its last separator, or after
// a drive "X:" that begins it.
std::size_t fileNameStart(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) return separator + 1;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive ? 2 : 0;
}

// `*` any run of characters, `?` one (a whole UTF-8 sequence), letters in
// any case: as the names are given, already in the system's upper case.
bool wildcardMatches(std::string_view pattern, std::string_view name) {
    const auto characterLength = [](std::string_view text, std::size_t at) {
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
        return length;
    };
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = ++p;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += characterLength(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt;
            resumeAt += characterLength(name, resumeAt);
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::string fileNameInPath(const std::string& path) { return path.substr(fileNameStart(path)); }

std::vector<std::string> filesMatchingArgument(const std::string& argument) {
    const std::size_t nameStart = fileNameStart(argument);
    const std::string pattern = argument.substr(nameStart);
    if (pattern.find_first_of("*?") == std::string::npos) return {argument};
    // The folder as typed ("de\", "C:", "" for the current one), so that
    // every path given back starts as the argument did.
    const std::string folder = argument.substr(0, nameStart);
    const DirectoryListing listing = listRegularFiles(folder.empty()         ? "."
                                                      : folder.back() == ':' ? folder + "."
                                                                             : folder);
    const std::string wanted = nameAsThisSystemCompares(pattern);
    std::vector<std::string> matching;
    for (const std::string& name : listing.regularFiles) {
        if (name.front() == '.' && pattern.front() != '.') continue;
        if (wildcardMatches(wanted, nameAsThisSystemCompares(name))) matching.push_back(folder + name);
    }
    if (matching.empty()) return {argument};
    return matching;
}

}  // namespace platform
