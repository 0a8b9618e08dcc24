// What keeps an edit in place from costing the user a file: a read-only
// container is not replaced unasked, the old content can be kept as a
// backup beside it, and the folders a new file needs are made (and removed
// again when nothing could be written in them).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output_files.h"
#include "reporter.h"

// "read-only (mode 0444)" when the file at `target` exists and its owner
// may not write it; none otherwise.
std::optional<std::string> readOnlyProblem(const std::filesystem::path& target);

// The folders made for the targets of a run, deepest last.
struct MadeFolders {
    std::vector<std::filesystem::path> made;
};

// Makes the folders that the targets of `files` lie in where they are
// missing; false, reported, when one cannot be made (those made before it
// are removed again).
bool makeFoldersFor(const std::vector<PlannedFile>& files, MadeFolders& folders, Reporter& report);

// Removes the folders made, when they are still empty.
void removeFolders(const MadeFolders& folders);

// A file's old content copied to its name with the suffix, and what stood
// at that name before.
struct Backup {
    std::filesystem::path path;
    bool existed = false;
    std::vector<std::uint8_t> previous;
};

// Copies every target of `files` that exists to `report.path + suffix`
// (its content, mode and modification time), each written safely and
// flushed; false, reported, when one cannot be (the backups made before it
// are taken back). Each file's report names its backup.
bool makeBackups(std::vector<PlannedFile>& files, const std::string& suffix, std::vector<Backup>& backups,
                 Reporter& report);

// Takes the backups back: a new one is removed, one that replaced an older
// backup gets that one's bytes again.
void takeBackBackups(const std::vector<Backup>& backups, Reporter& report);
