// The benchmark's yardstick: plain greedy packers of both block formats.
// At each position they take the longest match there is (or a literal when
// none is worth a token) and move on, without weighing what follows. Not
// part of the product; their blocks are checked by the real decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::uint8_t> packReverseGreedy(const std::uint8_t* data, std::size_t length);
std::vector<std::uint8_t> encodeLzssGreedy(const std::uint8_t* data, std::size_t length);
