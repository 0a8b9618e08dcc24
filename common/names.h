// Names of files and entries, as text only (nothing here asks the system):
// splitting paths, the games' case folding, names that stay inside one
// directory, fixed-size name fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Both path functions split at the last '/'; only a path without any '/' is
// split at its last '\'. A '\' after the last '/' is part of the file name.

// The last component of `path` (the whole path when it has no separator).
std::string fileNameOf(const std::string& path);

// The directory part of `path`: "." when there is no separator, "" when the
// separator is the first character.
std::string directoryOf(const std::string& path);

// The name of the file at `path` on this system: everything after the last
// '/' (the whole path without one). Here a '\' is an ordinary byte of a
// file name, so "A\B.TXT" is one name; fileNameOf splits it as the games'
// own paths are split.
std::string localFileNameOf(const std::string& path);

// A name as the games' file systems compare names: letters a-z taken as
// A-Z, every other byte as it is.
std::string foldNameCase(std::string name);

// True when `name` can be used as a file name inside one directory and never
// reaches outside it: not empty, not "." or "..", and free of '/', '\' and ':'.
bool isPlainFileName(const std::string& name);

// The text of a fixed-size name field of `field` bytes: up to the first NUL,
// or all `field` bytes when there is none.
std::string nameInField(const std::uint8_t* bytes, std::size_t field);

// Writes `name` into a field of `field` bytes, cut to `field` characters and
// padded with NULs.
void storeNameInField(const std::string& name, std::uint8_t* bytes, std::size_t field);
