// Test harness: scratch directories, and running a built program with its
// output streams captured; files and snapshots come from file_tree.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "file_tree.h"

Bytes bytesOf(const std::string& text);

// Bytes written as hexadecimal pairs separated by spaces: "C0 05 87".
Bytes hex(const std::string& text);

// A fresh empty directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// How a failed comparison shows a node: the content in quotes, or <dir>,
// -> target, <other>.
void PrintTo(const TreeNode& node, std::ostream* out);

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
    int signal = 0;   // the signal that ended the program, 0 when it exited
};

struct RunOptions {
    std::uint64_t addressSpaceLimit = 0;  // bytes; 0 for no limit
    std::uint64_t stackLimit = 0;         // bytes of the main thread's stack; 0 for the default
    // Variables added to the program's environment.
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Fed to the program's standard input through a pipe; /dev/null when
    // absent.
    std::optional<Bytes> standardInput = {};
};

// Runs `program` with `arguments` in `workingDirectory` and captures both
// output streams.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         const RunOptions& options = {});

// True in a build with AddressSanitizer, which cannot run under an
// address-space limit.
bool builtWithAddressSanitizer();

// The call counts a run under the fault-injection library wrote to its
// FAULT_INJECT_COUNTS file: one "<kind> <count>" line each.
std::map<std::string, unsigned> readCallCounts(const std::filesystem::path& path);
