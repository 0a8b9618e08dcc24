/*
 * Moves file contents between disk and memory, singly or as a tree keyed by path relative to a
 * root. A snapshot reads regular files whole, but keeps only the target of a link.
 */
#include "file_tree.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const Bytes& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    // A failed open shows up here too, since writing to an unopened stream sets its error state.
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

Bytes readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Tree snapshot(const fs::path& root) {
    Tree entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string key = it->path().lexically_relative(root).string();
        // Links must be tested first: the two checks below follow them, so a link to a directory
        // would be recorded as a directory.
        if (it->is_symlink()) {
            entries.insert_or_assign(key, TreeNode::link(fs::read_symlink(it->path()).string()));
        } else if (it->is_directory()) {
            entries.insert_or_assign(key, TreeNode::directory());
        } else if (it->is_regular_file()) {
            entries.insert_or_assign(key, TreeNode(text(readFile(it->path()))));
        } else {
            entries.insert_or_assign(key, TreeNode::other());
        }
    }
    return entries;
}

void writeTree(const fs::path& root, const Tree& files) {
    // Parent directories must already exist, because opening a stream creates none.
    for (const auto& [name, node] : files) writeFile(root / name, Bytes(node.content.begin(), node.content.end()));
}
