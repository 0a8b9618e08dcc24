/*
 * Turns fuzz input into containers whose tables and blocks disagree in chosen ways.
 * damagedContainer works in two passes: the first reads each entry and makes its block, the second
 * fills in the fields that depend on where the blocks ended up. declareUpTo takes a finished
 * container, reads its table back and rebuilds it with one more entry that raises the total
 * declared size. Both leave the byte layout to forgeContainer.
 */
#include "damaged_containers.h"

#include <algorithm>

#include "reference_reading.h"

namespace {

// E1.BIN, E2.BIN, ... (built in steps: g++ 12 warns of an overlapping
// copy, wrongly, in "E" + std::to_string(n) + ".BIN").
std::string entryName(std::size_t number) {
    std::string name = "E";
    name += std::to_string(number);
    name += ".BIN";
    return name;
}

// What an entry's input bytes asked for, held at the same index as the entry until the second pass
// can act on it.
struct Pending {
    std::uint8_t kind = 0;
    std::uint8_t a = 0, b = 0, c = 0;
};

// Writes the little-endian N that opens an LZSS block. A shorter block is first grown to 4 bytes,
// so there is always room for it.
void setN(Bytes& block, std::uint32_t n) {
    if (block.size() < 4) block.resize(4, 0);
    for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
}

std::uint32_t nOf(const Bytes& block) {
    if (block.size() < 4) return 0;
    return std::uint32_t{block[0]} | (std::uint32_t{block[1]} << 8) | (std::uint32_t{block[2]} << 16) |
           (std::uint32_t{block[3]} << 24);
}

}  // namespace

DamagedContainer damagedContainer(InputCursor& input, ContainerFormat format, std::size_t maxEntries, bool sharing) {
    const bool archive = format == ContainerFormat::Archive;
    std::vector<ForgedEntry> entries;
    std::vector<Pending> pending;
    while (!input.atEnd() && entries.size() < maxEntries) {
        Pending p;
        const std::uint8_t kindByte = input.byte();
        p.kind = kindByte & 7;
        if (sharing && p.kind >= 4 && p.kind <= 6) p.kind = 7;
        // One byte gives the length, so the data is at most 255 bytes, or 32 * 255 = 8160 once
        // repeated.
        const auto part = input.bytes(input.byte());
        Bytes data(part.begin(), part.end());
        if (kindByte & 8) {
            Bytes repeated;
            for (int i = 0; i < 32; ++i) repeated.insert(repeated.end(), data.begin(), data.end());
            data = std::move(repeated);
        }
        // Read for every kind, used or not, so that the kind does not change how much input an
        // entry takes.
        p.a = input.byte();
        p.b = input.byte();
        p.c = input.byte();
        ForgedEntry entry;
        entry.name = entryName(entries.size() + 1);
        // An archive's table has no field for the unpacked size; it stands in the block itself, so
        // there the block is changed instead.
        const auto setDeclared = [&](std::uint32_t size) {
            if (archive)
                setN(entry.block, size);
            else
                entry.unpackedSize = size;
        };
        // Kinds 5 and 7 point their table fields elsewhere: their own bytes
        // are placed as they stand (packing them, for nothing, was most of
        // a run's time).
        if (p.kind == 0 || p.kind == 5 || p.kind == 7) {
            entry.block = data;
            entry.unpackedSize = static_cast<std::uint32_t>(data.size());
        } else {
            entry.block = codedBlock(format, data);
            entry.compressed = true;
            entry.unpackedSize = static_cast<std::uint32_t>(data.size());
        }
        switch (p.kind) {
        case 2:
            // The | 1 keeps the mask from being zero, so the chosen byte really changes: a p.b of
            // 0 still flips the lowest bit.
            if (!entry.block.empty()) entry.block[p.a % entry.block.size()] ^= static_cast<std::uint8_t>(p.b | 1);
            break;
        case 3:
            if (!entry.block.empty())
                entry.storedSize = static_cast<std::uint32_t>(entry.block.size() - 1 - p.a % entry.block.size());
            break;
        case 4: {
            // p.a is the low byte and p.b the high one: 0xFE and 0xFF make -2. The sum is taken in
            // 64 bits and held at 0 below, so a small size does not wrap to a huge one.
            const auto delta = static_cast<std::int16_t>(p.a | (p.b << 8));
            const std::int64_t declared = std::int64_t{archive ? nOf(entry.block) : entry.unpackedSize} + delta;
            setDeclared(static_cast<std::uint32_t>(std::max<std::int64_t>(0, declared)));
            break;
        }
        case 6: setDeclared((std::uint32_t{1} << 20) + (std::uint32_t{p.a} << 8) + p.b); break;
        default: break;
        }
        entries.push_back(std::move(entry));
        pending.push_back(p);
    }

    // The kinds that point elsewhere, now that every block has its place.
    const std::vector<std::uint32_t> positions = forgedBlockPositions(format, entries);
    // The end of the last block is the end of the file. The second pass changes only table fields,
    // so this size stays right.
    std::uint64_t fileSize = positions.empty() ? 0 : positions.back() + entries.back().block.size();
    if (entries.empty()) fileSize = archive ? 2 : 4;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ForgedEntry& entry = entries[i];
        const Pending& p = pending[i];
        if (p.kind == 5) {
            const std::uint32_t stored = entry.storedSize.value_or(static_cast<std::uint32_t>(entry.block.size()));
            // Makes the stored range end 1 to 4 bytes past the file. With a file of 100 bytes, 10
            // stored and p.c = 6, the offset is 100 - 10 + 1 + 2 = 93 and the range ends at 103.
            entry.offset =
                static_cast<std::uint32_t>(fileSize - std::min<std::uint64_t>(stored, fileSize) + 1 + p.c % 4);
        }
        if (p.kind != 7) continue;
        // The remainder runs from 0 to i, so an entry can pick itself but never a later one, whose
        // fields are not settled yet.
        const std::size_t target = p.a % (i + 1);
        if (p.b & 0x80) {
            const ForgedEntry& other = entries[target];
            // Takes the other entry's fields as they now stand, so an entry that was itself
            // pointed elsewhere passes its target on.
            entry.offset = other.offset.value_or(positions[target]);
            entry.storedSize = other.storedSize.value_or(static_cast<std::uint32_t>(other.block.size()));
            entry.unpackedSize = other.unpackedSize;
            entry.compressed = other.compressed;
        } else {
            // Moves up to 63 bytes from the target's start and takes up to 255, which may run into
            // the next blocks or past the end of the file.
            entry.offset = positions[target] + (p.b & 0x3F);
            entry.storedSize = p.c;
            // Declared as stored, or (bit 6) as what a coded block gives.
            entry.compressed = (p.b & 0x40) != 0;
            // The larger declaration is nine times the stored size: p.c = 20 declares 180.
            entry.unpackedSize = (p.b & 0x40) ? p.c + std::uint32_t{p.c} * 8 : p.c;
        }
    }
    return DamagedContainer{format, forgeContainer(format, entries)};
}

void declareUpTo(DamagedContainer& container, std::int64_t delta,
                 std::uint64_t (*bound)(ContainerFormat, std::uint64_t)) {
    const bool archive = container.format == ContainerFormat::Archive;
    const auto table = archive ? referenceArchiveDirectory(container.file) : referenceResourceTable(container.file);
    // The container stays as it is when its table cannot be read, or when its 16-bit count has no
    // room for one more.
    if (!table || table->size() >= 0xFFFF) return;
    // Rebuilt with one more row: every offset of the table moves by it.
    std::vector<ForgedEntry> entries;
    const std::uint32_t row = archive ? 22 : 30;
    const std::size_t oldTable = archive ? 2 + 22 * table->size() : 4 + 30 * table->size();
    std::uint64_t declared = 0;
    for (const ReferenceEntry& e : *table) {
        ForgedEntry entry;
        entry.name = e.name;
        // The data is carried over unchanged behind a table one row longer, so each offset grows
        // by exactly that row.
        entry.offset = e.offset + row;
        entry.storedSize = e.storedSize;
        entry.unpackedSize = static_cast<std::uint32_t>(e.size);
        entry.compressed = e.method == ReferenceMethod::Lzss;
        entries.push_back(std::move(entry));
        declared += e.size;
    }
    ForgedEntry filler;
    filler.name = entryName(entries.size() + 1);
    // An archive's filler is an LZSS block of its 4-byte N alone; a
    // resource file's a packed entry of no stored bytes.
    if (archive) {
        filler.compressed = true;
        filler.block.assign(4, 0);
    } else {
        filler.storedSize = 0;
        filler.offset = 0;
    }
    entries.push_back(filler);
    // The rebuilt entries have no blocks of their own here, so all positions, the filler's
    // included, equal the end of the new table.
    const std::vector<std::uint32_t> positions = forgedBlockPositions(container.format, entries);
    // The blocks as they stood, after the new table; then the filler's.
    Bytes file = forgeContainer(container.format, entries);
    // Cuts off the filler block that forgeContainer appended for an archive; the old data must
    // come directly after the table for the moved offsets to hold.
    file.resize(positions.back());
    file.insert(file.end(), container.file.begin() + static_cast<std::ptrdiff_t>(oldTable), container.file.end());
    entries.back().offset = static_cast<std::uint32_t>(file.size());
    if (archive) file.insert(file.end(), 4, 0);
    // The bound is asked for only now because the file has its final length; what follows
    // overwrites bytes in place. With a bound of 1000, a delta of -1 and 300 already declared, the
    // filler declares 699.
    const std::int64_t wanted =
        static_cast<std::int64_t>(bound(container.format, file.size())) + delta - static_cast<std::int64_t>(declared);
    const std::uint32_t fill = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, 0, 0xFFFFFFFF));
    if (archive) {
        setN(entries.back().block, fill);
        // The file's last 4 bytes are the filler's block appended above, so its N is written there
        // as well as in the entry.
        for (int i = 0; i < 4; ++i)
            file[file.size() - 4 + static_cast<std::size_t>(i)] = entries.back().block[static_cast<std::size_t>(i)];
    } else {
        entries.back().unpackedSize = fill;
    }
    // The table again, with the filler's fields.
    const Bytes table2 = forgeContainer(container.format, entries);
    // Copies the table alone. For an archive, table2 also ends in the filler's block, which would
    // overwrite the start of the old data.
    std::copy(table2.begin(), table2.begin() + static_cast<std::ptrdiff_t>(positions.front() - 0), file.begin());
    container.file = std::move(file);
}
