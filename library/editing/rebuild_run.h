// What `create` and `replace` share: the record of a run (the files
// written, the folder's files not used), the entries made from files, the
// new file of a blueprint built and read back, and the write of all the
// planned files with what must come just before it (the output's folders,
// backups of the files replaced).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "container_building.h"
#include "output_files.h"
#include "reporter.h"

// What a run wrote, and the files of --from-dir it did not use.
struct RunRecord {
    std::vector<WrittenFile> written;
    std::vector<std::string> unused;
    // The run stopped because a container it was to read (or keep entries
    // of) could not be: what it found is the damage, unless a system call
    // failed.
    bool unreadable = false;
};

// The regular files of `directory`, by name; none, reported, when it
// cannot be read.
std::optional<std::vector<std::string>> filesIn(const std::string& directory, Reporter& report);

// Appends the entry that the file at `path` gives, named after its file
// name (all after the last '/'); false, with the problem reported, when its
// bytes cannot be had.
bool addFile(Blueprint& blueprint, const std::string& path, Reporter& report,
             platform::Opening opening = platform::Opening::AsNamed);

// A value of --add or --remove that holds '=' and names no file or entry
// was most likely meant as NAME=FILE, which takes no option.
extern const char* const kPairsTakeNoOption;
bool looksLikePair(const std::string& value);

// The file a replace in place writes: the one a symbolic link names (the
// link stays, and points at the new content), the container itself
// otherwise.
std::filesystem::path fileBehindLinks(const std::string& container);

// The new file of `blueprint`, built and read back; none, reported, when it
// cannot be made.
std::optional<PlannedFile> planned(const std::string& path, const std::filesystem::path& target, bool overwrite,
                                   const Blueprint& blueprint, Reporter& report);

// How the planned files are put in place.
struct WriteChoices {
    bool makeFolders = false;  // the folders a target lies in, when missing (create)
    std::string backupSuffix;  // not empty: each file replaced is first copied to its name + this
    std::string setIndex;      // the volume index of a set the files are (empty: the last of them)
};

// Writes `files` (writePlannedFiles); the status. Folders made for them
// are removed again, and backups taken back, when nothing is written.
int writeAll(std::vector<PlannedFile>& files, const WriteChoices& choices, Reporter& report, RunRecord& record);
