// The benchmark corpus that make_corpus.sh writes: one file for each kind
// of data, read whole by the benchmarks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

inline constexpr const char* kCorpusKinds[] = {"text", "exe", "runs", "random"};

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);
