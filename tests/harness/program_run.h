// Test harness: scratch directories, whole-tree snapshots, and running a
// built program with its output streams captured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text);

// The bytes as a string, for comparing with texts and snapshots.
inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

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

// One path of a snapshot: what kind of thing it is, and for a regular file
// its bytes, for a symbolic link its target. A text converts to a regular
// file holding it, so no content can pass for a directory or a link.
struct TreeNode {
    enum class Kind { File, Directory, Link, Other };

    TreeNode() = default;  // an empty regular file
    TreeNode(std::string fileContent) : content(std::move(fileContent)) {}
    TreeNode(const char* fileContent) : content(fileContent) {}
    static TreeNode directory() { return TreeNode(Kind::Directory, ""); }
    static TreeNode link(std::string target) { return TreeNode(Kind::Link, std::move(target)); }
    static TreeNode other() { return TreeNode(Kind::Other, ""); }

    bool operator==(const TreeNode&) const = default;

    Kind kind = Kind::File;
    std::string content;

private:
    TreeNode(Kind nodeKind, std::string text) : kind(nodeKind), content(std::move(text)) {}
};

// How a failed comparison shows a node: the content in quotes, or <dir>,
// -> target, <other>.
void PrintTo(const TreeNode& node, std::ostream* out);

using Tree = std::map<std::string, TreeNode>;

// Every entry below `root`, keyed by its path relative to `root`.
Tree snapshot(const std::filesystem::path& root);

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
