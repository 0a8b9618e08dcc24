// Unpacking of every resource file that the volume index "vol.cnf" lists,
// with the program's progress lines (the layout is in volume_format.h).
#pragma once

#include <string>

// Unpacks every resource file that the index at `indexPath` lists, each
// opened relative to the working directory, into `outputDirectory`. Prints
// its progress and failures and gives the program's exit status: 0 when
// every listed file was handled, 1 when the index cannot be opened or
// unpacked, 2 when the run had to stop.
int unpackVolumeIndex(const std::string& indexPath, const std::string& outputDirectory);
