// What a failed write of extract says about the run: most failures belong
// to their entry (the name exists, a write was cut off), but some belong to
// the run as a whole. Descriptors or room that ran out while other files
// were being written ahead may be there for the entry written alone; a
// folder that refuses new files, or a disk that stays full, refuses every
// entry after it as well.
#pragma once

#include "safe_file_writer.h"

// Descriptors or room on the disk ran out (platform::isOutOfDescriptors,
// isDiskFull) creating, writing or naming the file: worth one more try
// alone.
bool wantOfResources(const WriteOutcome& outcome);

// The disk is full (platform::isDiskFull): no later file fits either.
bool diskFull(const WriteOutcome& outcome);

// The folder takes no new file (platform::isRefused creating the
// temporary file): no later file can be written there either.
bool folderRefuses(const WriteOutcome& outcome);
