// What `test` and `extract` must say about each entry of a resource file or
// an archive, worked out on its own: the table read directly, each entry
// decoded by the plain decoders, the output bound of each coder and the
// bound of a container on shared data computed from their definitions in
// the README, and the entries that share data found by trying every pair
// of stored ranges. Nothing of restool's own is asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "reference_reading.h"

struct ExpectedEntry {
    ReferenceEntry table;
    std::string resultKey;                  // "ok", "data_outside_file", ... as decoding alone gives it
    std::string resultText;                 // "ok", "data outside the file", ...
    Bytes bytes;                            // when ok
    std::optional<std::size_t> sharesWith;  // the first earlier entry whose stored range overlaps
    bool sharedNotDecoded = false;          // past the bound, without --allow-shared
    bool shown = true;                      // not left out by --exclude: shown, decoded and told of
    bool failed() const { return sharedNotDecoded || resultKey != "ok"; }
    // The result test gives it, in JSON.
    std::string shownKey() const { return sharedNotDecoded ? "shared_not_decoded" : resultKey; }
};

struct ExpectedContainer {
    std::vector<ExpectedEntry> entries;
    std::uint64_t declared = 0;  // the declared sizes of all entries together
    std::uint64_t bound = 0;     // B
    bool beyondBound = false;
    std::size_t failed() const;  // of the entries shown
};

// None when the table does not fit (no such container to test).
std::optional<ExpectedContainer> expectedEntries(ContainerFormat format, FileBytes file, bool allowShared);

// B = S + what S bytes of the format's coded data give at most: a packed
// block of S bytes (S/4 - 2) x 32 x 256 / 23 bytes, an LZSS block
// 8 x (S - 4) x 18 / 17 (none below those sizes).
std::uint64_t referenceBound(ContainerFormat format, std::uint64_t fileSize);
std::uint64_t referencePackedMost(std::uint64_t storedSize);
std::uint64_t referenceLzssMost(std::uint64_t storedSize);

// "entry 3 'NAME'"
std::string entryWords(std::size_t index, const std::string& name);

// Every line `test` prints on standard error for the container at `path`,
// in entry order: a note for each entry shown that shares data (or, past
// the bound, its refusal), a line for each failure. Entries are numbered
// in the whole table, and sharing is found over all of it, whatever is
// shown.
std::string expectedTestMessages(const std::string& path, const ExpectedContainer& expected);

// Every line `extract` prints on standard error (names are plain and
// unique: no entry is refused for its name).
std::string expectedExtractMessages(const std::string& path, const ExpectedContainer& expected);
