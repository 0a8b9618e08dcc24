/*
 * Makes packer test data from seeds and compares the blocks a packer makes of it with pinned
 * hashes. Both input functions draw from one generator, mostly through makeInput, so the number
 * and order of draws decide the bytes. Changing either changes the data behind the pinned hashes.
 */
#include "packer_inputs.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// std::mt19937 gives the same numbers everywhere; the distributions of the
// standard library need not, so the values are cut down by hand.
std::uint32_t below(std::mt19937& rng, std::uint32_t bound) { return static_cast<std::uint32_t>(rng() % bound); }

Bytes makeInput(std::mt19937& rng, int kind, std::size_t length) {
    Bytes bytes;
    bytes.reserve(length);
    switch (kind) {
    case 0:  // random bytes
        while (bytes.size() < length) bytes.push_back(static_cast<std::uint8_t>(rng()));
        break;
    case 1: {  // a small alphabet
        const std::uint32_t letters = 2 + below(rng, 3);
        while (bytes.size() < length) bytes.push_back(static_cast<std::uint8_t>('a' + below(rng, letters)));
        break;
    }
    case 2: {  // runs: short ones, or in one input of two some long ones too
        // Drawn once per input. Neighbouring runs may draw the same value and merge, so a run in
        // the data can exceed this length.
        const std::uint32_t longest = below(rng, 2) == 0 ? 12 : 40;
        while (bytes.size() < length) {
            const std::uint8_t value = static_cast<std::uint8_t>(below(rng, 3) * 85);
            for (std::uint32_t n = 1 + below(rng, longest); n > 0 && bytes.size() < length; --n) bytes.push_back(value);
        }
        break;
    }
    case 3: {  // a repeated motif with a few changes
        Bytes motif(1 + below(rng, 6));
        for (auto& b : motif) b = static_cast<std::uint8_t>('A' + below(rng, 26));
        while (bytes.size() < length) {
            // The motif is indexed by output position, so a changed byte replaces a motif byte
            // without shifting the rest: with a motif of 3, position 7 takes motif[1] whatever
            // came before.
            bytes.push_back(below(rng, 10) == 0 ? static_cast<std::uint8_t>(rng())
                                                : motif[bytes.size() % motif.size()]);
        }
        break;
    }
    default:  // spaces with words, as in the LZSS window's start
        while (bytes.size() < length) {
            bytes.push_back(below(rng, 3) == 0 ? static_cast<std::uint8_t>('a' + below(rng, 4)) : ' ');
        }
        break;
    }
    return bytes;
}

}  // namespace

std::vector<Bytes> smallPackerInputs(std::uint32_t seed, int count, std::size_t maxLength) {
    std::mt19937 rng(seed);
    std::vector<Bytes> inputs;
    // The length is drawn as an argument, before makeInput makes its own draws. Kinds cycle with
    // i, and the + 1 lets maxLength itself occur.
    for (int i = 0; i < count; ++i)
        inputs.push_back(makeInput(rng, i % 5, below(rng, static_cast<std::uint32_t>(maxLength + 1))));
    return inputs;
}

Bytes packerInput(const std::string& kind, std::size_t length, std::uint32_t seed) {
    std::mt19937 rng(seed);
    if (kind == "random") return makeInput(rng, 0, length);
    if (kind == "runs") return makeInput(rng, 2, length);
    if (kind == "pattern") return makeInput(rng, 3, length);
    // Any kind not named above gets text. A word is picked by a draw modulo the table's size, so
    // adding or reordering words changes the text for a seed.
    static const char* const kWords[] = {"the ",    "archive ", "of ",     "resource ", "files ", "and ",       "a ",
                                         "window ", "packed ",  "block\n", "is ",       "read ",  "backwards. "};
    Bytes bytes;
    while (bytes.size() < length) {
        const std::string word = kWords[below(rng, sizeof kWords / sizeof kWords[0])];
        for (char c : word)
            if (bytes.size() < length) bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::uint64_t blockHash(const Bytes& block) {
    // An empty block hashes to this start value; the products wrap modulo 2^64.
    std::uint64_t hash = 14695981039346656037u;
    for (const std::uint8_t byte : block) hash = (hash ^ byte) * 1099511628211u;
    return hash;
}

void expectPinnedBlocks(std::span<const PinnedBlock> blocks, const std::function<Bytes(const Bytes&)>& pack) {
    for (const PinnedBlock& pinned : blocks) {
        const Bytes data = packerInput(pinned.kind, pinned.length, 7);
        // A mismatch does not stop the loop, so one run reports every block that differs.
        EXPECT_EQ(blockHash(pack(data)), pinned.hash) << pinned.kind << " " << pinned.length;
    }
}
