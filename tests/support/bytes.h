// The bytes of a file or a fixture, and the same bytes as a string for
// comparing with texts and snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
