// Test harness: scratch directories, whole-tree snapshots, and running a
// built program with its output streams captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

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

void writeFile(const std::filesystem::path& path, const Bytes& content);
Bytes readFile(const std::filesystem::path& path);

// Every entry below `root`, keyed by its path relative to `root`: files map
// to their content, directories to "<dir>", symbolic links to "-> target".
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
    std::uint64_t addressSpaceLimit = 0;  // bytes; 0 for no limit
    std::uint64_t stackLimit = 0;         // bytes of the main thread's stack; 0 for the default
};

// Runs `program` with `arguments` in `workingDirectory`, standard input
// from /dev/null, and captures both output streams.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory,
                         const RunOptions& options = {});

// True in a build with AddressSanitizer, which cannot run under an
// address-space limit.
bool builtWithAddressSanitizer();
