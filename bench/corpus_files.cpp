/*
 * Reads a whole file into memory in binary mode, giving its exact bytes, or nothing on failure.
 */
#include "corpus_files.h"

#include <fstream>
#include <iterator>

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    if (file.bad()) return std::nullopt;
    return bytes;
}
