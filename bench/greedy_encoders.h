// Simple greedy encoders for both block formats, written for the benchmark
// only: they give the decoders realistic inputs, not small ones. Each takes
// the longest match its hash chain finds at each position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An archive LZSS block (N, then flag groups) holding `data`.
std::vector<std::uint8_t> encodeLzssGreedy(const std::uint8_t* data, std::size_t size);

// A resource file's packed block (backward bit stream) holding `data`.
std::vector<std::uint8_t> encodePackedGreedy(const std::uint8_t* data, std::size_t size);
