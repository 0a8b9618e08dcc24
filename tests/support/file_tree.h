// Files and whole trees of files on disk: reading and writing one file,
// laying out a tree of files, and taking a snapshot of everything below a
// directory. Free of GoogleTest, so that the fuzz targets check their
// outputs with the same snapshots as the tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "bytes.h"

// Both throw std::runtime_error when the file cannot be written or read.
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
    bool isFile() const { return kind == Kind::File; }

    Kind kind = Kind::File;
    std::string content;

private:
    TreeNode(Kind nodeKind, std::string text) : kind(nodeKind), content(std::move(text)) {}
};

using Tree = std::map<std::string, TreeNode>;

// Every entry below `root`, keyed by its path relative to `root`; symbolic
// links are not followed.
Tree snapshot(const std::filesystem::path& root);

// Writes each node of `files` below `root` as a regular file holding its
// content (the trees that tests lay out hold regular files only).
void writeTree(const std::filesystem::path& root, const Tree& files);
