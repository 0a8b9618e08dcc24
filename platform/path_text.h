// Paths between the programs' text and std::filesystem. Every path the
// programs hold is a string of UTF-8 bytes; std::filesystem::path holds
// the system's own form (UTF-16 on Windows, where its conversion from a
// std::string would take the bytes as another code page).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The path that the UTF-8 text `text` names.
std::filesystem::path pathFromText(const std::string& text);

// The text of `path` as the programs show it: its bytes on POSIX; on
// Windows in UTF-8, with '/' between its parts (the separator a joined
// path gets there is '\'), so that a path shows the same on both.
std::string textOfPath(const std::filesystem::path& path);

}  // namespace platform
