// What the container writers are given: the entries of the new container,
// each fresh data or a stored block kept as it stands, and the choices that
// apply to the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "container.h"

// A stored block copied exactly as another container of the same format
// stores it (a damaged one too): how it is stored and the bytes it stands
// for once decoded.
struct KeptBlock {
    EntryMethod method = EntryMethod::Stored;
    std::uint64_t size = 0;
};

// One entry of the container to write. A resource file or an archive takes
// `bytes` as the entry's data, which the writer stores or codes, or, with
// `kept`, as its stored block. A volume index lists the name alone.
//
// `keptRecord` is the entry's table record as the container it came from
// held it (a volume index entry: as far as its entry size or the index
// reaches). The writer keeps the bytes of it that no reader looks at (see
// keepUnreadBytes); empty: those bytes are zero.
struct NewEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::optional<KeptBlock> kept;
    std::vector<std::uint8_t> keptRecord = {};
};

inline NewEntry entryFromData(std::string name, std::vector<std::uint8_t> data) {
    return NewEntry{std::move(name), std::move(data), std::nullopt};
}

inline NewEntry entryFromStored(std::string name, std::vector<std::uint8_t> block, EntryMethod method,
                                std::uint64_t size) {
    return NewEntry{std::move(name), std::move(block), KeptBlock{method, size}};
}

struct ContainerWriteOptions {
    // Store every fresh entry as it stands, coding none (a volume index:
    // the plain index, never packed).
    bool storeOnly = false;
    std::uint16_t entrySize = 8;  // a volume index's bytes per entry, at least 8
    // Called after each entry is laid out with the number of entries done
    // so far, for a caller that shows progress; coding is the slow part.
    std::function<void(std::size_t)> entryDone = {};
    // Threads that pack fresh entries at once; the file is the same for any
    // number.
    unsigned jobs = 1;
};
