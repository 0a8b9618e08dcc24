// What a file's bytes say about each format before, or instead of, reading
// it whole: the checks behind the detection rules, the scores of a file no
// format fits wholly, and how far a stream's container reaches. The format
// table (format_table.h) gives each format its own; format_detection.cpp and
// stream_extent.cpp only walk the table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container.h"

// The shape resource files and archives share: a header that holds the
// count, then records of one fixed size, each starting with a name field
// and pointing at its stored data.
struct RecordTableLayout {
    std::size_t headerSize;  // bytes before the first record
    std::size_t recordSize;
    std::size_t nameField;  // bytes of the name field at the start of a record
    std::size_t (*count)(const std::uint8_t* header);
    // The header's fixed value holds (a resource file's entrySize of 30);
    // null where the header has none.
    bool (*headerHolds)(const std::uint8_t* header);
    // Where a record's stored data lies, and whether its sizes agree with
    // each other (a resource file's unpackedSize is not below its
    // packedSize).
    struct Stored {
        std::uint64_t offset;
        std::uint64_t size;
        bool sizesAgree;
    };
    Stored (*stored)(const std::uint8_t* record);
    bool dataAfterTable;  // every record's data lies after the table (archives)
};

extern const RecordTableLayout kResourceTableLayout;
extern const RecordTableLayout kArchiveTableLayout;

// A container its reader read fits `file` as it stands: one of no entries
// is the header alone (any bytes after an empty table belong to no entry:
// two zero bytes start many files that are not archives), and where the
// layout says so every entry's data lies after the table and inside the
// file.
bool fitsWholly(const RecordTableLayout& layout, const Container& read, ByteView file);

// How far `file` passes the layout's checks, for a file that no format fits
// wholly: with a count above 0, 1 for the header's fixed value where it has
// one, and 1 for each record, from the first, that lies wholly in the file
// with a plausible name (1 or more printable ASCII bytes other than a
// space, a plain file name, ended by a NUL in its field), sizes that agree
// and, where the layout says so, data after the table. The first check that
// fails ends the count.
std::size_t recordTableScore(const RecordTableLayout& layout, ByteView file);

// The bytes the table at the start of `soFar` says the container needs:
// the table, and every record's data as far as `soFar` shows the table (the
// table alone once a record lies past it). Unless `trusted`, 0 as soon as a
// name field holds a control byte before its NUL, or data lies where the
// layout does not allow it; 0 when `soFar` is no start of such a table.
std::uint64_t recordTableReach(const RecordTableLayout& layout, ByteView soFar, bool trusted);

// The packed-index header's own numbers agree with each other and with the
// file: the stored data fits behind the header, and the unpacked size is
// neither below the stored size nor above what a packed block of that size
// can give. "ABASECP" at the start of anything else (an archive of 16961
// entries whose first name starts with "ASECP") is no header.
bool consistentVolumeHeader(ByteView file);

// A plain volume index laid out as restool writes one: at least one entry,
// an entrySize of at least 8, exactly 4 + count x entrySize bytes, every
// name one the writer takes and the rest of each entry zero.
bool writtenPlainVolumeIndex(ByteView file);

// A plain volume index with a count above 0 and an entrySize of at least 8
// scores 1 for each entry, from the first, that lies wholly in the file
// with a plausible name (the 8 bytes may be all name).
std::size_t plainVolumeScore(ByteView file);

// A packed index: its header and stored data. A plain one: its count x
// entrySize bytes after the 4 of its header; unless `trusted`, 0 for a
// count of 0, an entrySize below 8 or a name, as far as `soFar` shows them,
// that the writer would not write.
std::uint64_t volumeReach(ByteView soFar, bool trusted);
