// Builds the volume index "vol.cnf" (layout in volume_format.h): the plain
// index, or the "ABASECP" header and the index packed.
#pragma once

#include <cstdint>
#include <vector>

#include "new_entry.h"
#include "write_result.h"

inline constexpr std::size_t kVolumeNameMax = 8;  // characters; read without a NUL
inline constexpr std::uint16_t kVolumeEntrySizeMin = 8;

// The packed block of `index` (the smallest that unpacks in place, see
// packReverseInPlace) when it is smaller than the index and the reader's
// in-place unpacking (the block at the start of an index-sized buffer,
// decoded into that same buffer from the top down) gives back the index
// exactly; empty otherwise.
std::vector<std::uint8_t> packIndexInPlace(const std::vector<std::uint8_t>& index);

// The file that holds the plain index `index` (count, entrySize, entries):
// packed behind the header when packIndexInPlace gives a block, plain
// otherwise (or with storeOnly). A plain index that would itself begin
// with "ABASECP" goes behind the header with both sizes equal, so that it is
// not taken for a packed one.
std::vector<std::uint8_t> volumeFileFromIndex(const std::vector<std::uint8_t>& index,
                                              const ContainerWriteOptions& options = {});

// The index lists the names of `entries` (each up to 8 characters, in the
// first 8 bytes of an entry of options.entrySize bytes, at least 8; the
// name field's bytes after the name and the rest of an entry are kept
// from the entry's keptRecord, zeros past it); their bytes are not looked
// at. The file is
// made by volumeFileFromIndex. Errors: names (see checkEntryNames),
// entrySize below 8.
WriteResult writeVolumeIndex(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options = {});
