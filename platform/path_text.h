// Paths between the programs' text and std::filesystem. Every path the
// programs hold is a string of UTF-8 bytes; std::filesystem::path holds
// the system's own form (UTF-16 on Windows, where its conversion from a
// std::string would take the bytes as another code page).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The path that the UTF-8 text `text` names.
std::filesystem::path pathFromText(const std::string& text);

// The text of `path` as the programs hold it: its bytes on POSIX; on
// Windows in UTF-8, with '/' between its parts (the separator a joined
// path gets there is '\'), as a path typed with '/' has them. A path is
// shown with this system's own separator (shownSeparator) only when it is
// printed for people, so JSON and names hold the same text on both.
std::string textOfPath(const std::filesystem::path& path);

// True when `c` separates folders in a path: '/' on POSIX; '/' and '\' on
// Windows.
bool separatesFolders(char c);

// The separator this system shows between a path's parts: '/' on POSIX,
// '\' on Windows.
char shownSeparator();

// The name of the file that `path` names, as an entry taken from the file
// is named: all after the last separator (separatesFolders) and, on
// Windows, after a drive ("C:NAME" is NAME in the current folder of drive
// C:). On POSIX "A\B.TXT" is one name; on Windows it is B.TXT in folder A.
std::string fileNameInPath(const std::string& path);

// A file argument as the shell of this system leaves it to the program:
// on POSIX the shell has expanded '*' and '?' already, so it is the one
// path `argument`. On Windows, where neither cmd nor PowerShell expands
// them, a '*' or '?' in the last part of the path is matched against the
// regular files of its folder, in any letter case (a name starting with
// '.' only by a pattern that does too): the paths of the files that match,
// in name order, or `argument` as typed when none does (it is then
// reported as a file that is not there). Only file arguments are given
// here: entry names and patterns are matched by the programs themselves.
std::vector<std::string> filesMatchingArgument(const std::string& argument);

}  // namespace platform
