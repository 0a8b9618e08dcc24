// The containers and trees of files the restool tests are made of, in-process
// and end to end alike. Free of GoogleTest.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "byte_text.h"
#include "file_tree.h"
#include "input_file.h"
#include "packed_block_builder.h"
#include "resource_fixtures.h"

using Files = Tree;

// `files` with `more` laid over them: a path in both takes more's node.
inline Files with(Files files, const Files& more) {
    for (const auto& [path, node] : more) files.insert_or_assign(path, node);
    return files;
}

// `files` as a snapshot shows them once laid out: with their folders.
inline Files withFolders(Files files) {
    Files folders;
    for (const auto& [path, content] : files)
        for (std::filesystem::path folder = std::filesystem::path(path).parent_path(); !folder.empty();
             folder = folder.parent_path())
            folders.emplace(folder.string(), TreeNode::directory());
    files.insert(folders.begin(), folders.end());
    return files;
}

// The resource file of the format's worked example (ABC.BIN packed, XYZ.TXT
// stored) and the archive of its own (A.TXT stored, B.TXT as LZSS).
inline Bytes workedResourceFile() { return resourceFile(workedExampleEntries()); }
inline Bytes workedArchive() { return archiveFile(archiveWorkedExampleEntries()); }

// A resource entry stored as it stands, its data laid out after the table.
inline FixtureEntry plainEntry(std::string name, Bytes data) {
    return {std::move(name), std::move(data), std::nullopt, std::nullopt, std::nullopt};
}

// PREFIX, the number, SUFFIX (built up in place: g++ 12 warns wrongly on
// the concatenation of temporaries here).
inline std::string numberedName(const char* prefix, unsigned number, const char* suffix) {
    std::string name(prefix);
    name += std::to_string(number);
    name += suffix;
    return name;
}

// The names in `tree` that look like temporary files (`.NAME.XXXXXX`).
inline std::vector<std::string> temporariesIn(const Files& tree) {
    std::vector<std::string> found;
    for (const auto& [path, node] : tree) {
        if (std::filesystem::path(path).filename().string().starts_with(".")) found.push_back(path);
    }
    return found;
}

// Inside a death test: a file of four pages of 0x5A at `path`, read (so
// mapped) and then shortened to nothing, so that touching its bytes is a
// read of pages that are gone; the run is to end on that, as restool asks
// at its start. Ends the child with status 10 when that cannot be set up.
inline InputFile mappedThenShortened(const std::string& path) {
    installUnreadableInputStop();
    writeFile(path, Bytes(4 * 4096, 0x5A));
    std::string error;
    std::optional<InputFile> input = readInputFile(path, error);
    if (!input || truncate(path.c_str(), 0) != 0) std::_Exit(10);
    return std::move(*input);
}
