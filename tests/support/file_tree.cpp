/*
 * Writes and reads files as raw bytes and turns a directory into a map that tests can compare with
 * ==. Both writeTree and snapshot go through the single-file functions, so a file that cannot be
 * written or read throws instead of passing as empty.
 */
#include "file_tree.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const Bytes& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// In pieces rather than byte by byte: the fuzz targets read every output of
// every input, under the sanitizers.
Bytes readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    Bytes bytes;
    // The last read usually falls short and sets the fail state, so gcount is asked as well;
    // otherwise the tail of the file would be lost.
    char piece[1 << 16];
    while (file.read(piece, sizeof piece) || file.gcount() > 0) bytes.insert(bytes.end(), piece, piece + file.gcount());
    if (file.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

Tree snapshot(const fs::path& root) {
    Tree entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string key = it->path().lexically_relative(root).string();
        // Asked first, because the two tests below follow links and would report the target's
        // kind.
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
    // Creates no folders: the parent of each name must already exist.
    for (const auto& [name, node] : files) writeFile(root / name, Bytes(node.content.begin(), node.content.end()));
}
