// Shared pieces of the restool end-to-end tests: running the built program
// in a scratch directory; the containers the cases are made of come from
// restool_fixtures.h.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"
#include "restool_fixtures.h"
#include "windows_skip.h"

inline ProgramResult runRestool(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    return runProgram(RESTOOL_PATH, arguments, dir);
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
    const ProgramResult result = runRestool(dir.path(), c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), files);
}

// Runs a shell command line in `dir`; $RESTOOL names the program.
inline ProgramResult shell(const std::filesystem::path& dir, const std::string& commandLine) {
    return runProgram("/bin/sh", {"-c", "RESTOOL='" + programForShell(RESTOOL_PATH) + "'; " + commandLine}, dir);
}
