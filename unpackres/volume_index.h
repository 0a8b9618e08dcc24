// Reader of the volume index "vol.cnf", which lists the resource files that
// make up the game's data.
//
// The index is stored plain, or behind a 16-byte header whose first 7 bytes
// are "ABASECP" (the eighth is not examined):
//
//   offset 8   unpackedSize  u32 BE  length of the index once unpacked
//   offset 12  packedSize    u32 BE  length of the stored data that follows
//
// Equal sizes mean the stored data is the plain index; otherwise it is a
// packed block, unpacked in place in one buffer. The plain index:
//
//   offset 0   count      u16 BE
//   offset 2   entrySize  u16 BE  distance between entries (any value, 0 too)
//   offset 4   entries    the first 8 bytes of each are a resource file's
//                         name (ends at the first NUL, or after 8 characters)
#pragma once

#include <string>

// True when `argument` names the volume index: "vol.cnf" in any letter case,
// with nothing before or after it.
bool isVolumeIndexName(const std::string& argument);

// Unpacks every resource file that the index at `indexPath` lists, each
// opened relative to the working directory, into `outputDirectory`. Prints
// its progress and failures and gives the program's exit status: 0 when
// every listed file was handled, 1 when the index cannot be opened or
// unpacked, 2 when the run had to stop.
int unpackVolumeIndex(const std::string& indexPath, const std::string& outputDirectory);
