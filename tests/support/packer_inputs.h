// Inputs for the packer tests: small ones for the exhaustive searches, and
// larger ones of each kind for the round trips. All from fixed seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "byte_text.h"

// `count` inputs of 0 to `maxLength` bytes, deterministic for `seed`: a mix
// of random bytes, bytes over two- to four-letter alphabets, runs, repeated
// short patterns with a few bytes changed, and runs of spaces.
std::vector<Bytes> smallPackerInputs(std::uint32_t seed, int count, std::size_t maxLength);

// `length` bytes of one kind: "random", "text" (words and spaces),
// "runs" (byte runs of varied length) or "pattern" (a short motif repeated
// with changes).
Bytes packerInput(const std::string& kind, std::size_t length, std::uint32_t seed = 1);

// FNV-1a of a block, so that a table can pin whole blocks a packer makes.
std::uint64_t blockHash(const Bytes& block);

// A block a packer must keep making: the hash of what it makes of
// packerInput(kind, length, 7).
struct PinnedBlock {
    const char* kind;
    std::size_t length;
    std::uint64_t hash;
};

// Expects `pack` to make each of `blocks` again; a block that differs fails
// with its kind and length.
void expectPinnedBlocks(std::span<const PinnedBlock> blocks, const std::function<Bytes(const Bytes&)>& pack);
