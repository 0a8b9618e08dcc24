// SHA-256 (FIPS 180-4), the hash a patch names its files by: a file's
// identity is its size and this hash of its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// The digest as 64 lower-case hexadecimal digits.
std::string hexOf(const Sha256Digest& digest);
