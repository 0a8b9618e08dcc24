// Shared pieces of the restool end-to-end tests: running the built program
// in a scratch directory and the containers the cases are made of.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness/archive_fixtures.h"
#include "harness/packed_block_builder.h"
#include "harness/program_run.h"
#include "harness/resource_fixtures.h"
#include "input_file.h"

using Files = Tree;

inline ProgramResult restool(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    return runProgram(RESTOOL_PATH, arguments, dir);
}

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

// A command line run on `files` in a scratch directory that it must leave
// as it was (list, test, refused command lines): what it prints and its
// status.
struct ReadOnlyRun {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
};

inline void expectReadOnlyRun(const Tree& files, const ReadOnlyRun& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeTree(dir.path(), files);
    const ProgramResult result = restool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), files);
}

// Runs a shell command line in `dir`; $RESTOOL names the program.
inline ProgramResult shell(const std::filesystem::path& dir, const std::string& commandLine) {
    return runProgram("/bin/sh", {"-c", "RESTOOL='" + programForShell(RESTOOL_PATH) + "'; " + commandLine}, dir);
}

// The resource file of the format's worked example (ABC.BIN packed, XYZ.TXT
// stored) and the archive of its own (A.TXT stored, B.TXT as LZSS).
inline Bytes workedResourceFile() { return resourceFile(workedExampleEntries()); }
inline Bytes workedArchive() { return archiveFile(archiveWorkedExampleEntries()); }

// A resource entry stored as it stands, its data laid out after the table.
inline FixtureEntry plainEntry(std::string name, Bytes data) {
    return {std::move(name), std::move(data), std::nullopt, std::nullopt, std::nullopt};
}

// Inside a death test: a file of four pages of 0x5A at `path`, read (so
// mapped) and then shortened to nothing, so that touching its bytes is a
// read of pages that are gone. Ends the child with status 10 when that
// cannot be set up.
inline InputFile mappedThenShortened(const std::string& path) {
    writeFile(path, Bytes(4 * 4096, 0x5A));
    std::string error;
    std::optional<InputFile> input = readInputFile(path, error);
    if (!input || truncate(path.c_str(), 0) != 0) std::_Exit(10);
    return std::move(*input);
}
