// What the container writers give back: the whole file, or the reason it
// could not be written, which names the entry at fault. They never print
// and never write a file themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

enum class WriteProblem {
    TooManyEntries,       // more than 65535
    NameNotPlain,         // empty, ".", "..", or holds '/', '\', ':' or a NUL
    NameTooLong,          // no room for it (and its NUL, where the format has one)
    DuplicateName,        // same as an earlier entry's, letter case aside
    StoredBlockMismatch,  // a kept block that cannot stand in the table as it is
    TooLarge,             // a size or offset past 32 bits
    EntrySizeTooSmall,    // volume index: entrySize below 8
};

struct WriteError {
    WriteProblem problem = WriteProblem::TooManyEntries;
    std::size_t entry = 0;  // index of the entry at fault, from 0
    std::string name;       // its name as given
    std::string message;    // one line that says which entry (counted from
                            // 1) and why: for entry [1],
                            // "entry 2 'A:B': name is not a plain file name"
};

// The whole container, or what keeps it from being written.
using WriteResult = Result<std::vector<std::uint8_t>, WriteError>;
