// Writing a file so that no half-written file ever stands under its name:
// the bytes go to a fresh temporary file in the same directory (created
// with O_EXCL, so no link is followed), which is closed and then moved into
// place. Without overwriting, an existing name (a symbolic link too) is
// left alone; with it, the rename replaces the name itself and never
// follows a link there.
#pragma once

#include <filesystem>
#include <string>

#include "container.h"

struct WriteOutcome {
    bool written = false;
    std::string reason;  // why not, when not written
};

// With `readBack`, the temporary file is read again after closing and moved
// into place only when it holds exactly `bytes`.
WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, bool overwrite,
                             bool readBack = false);

// Removes the temporary file of a write in progress when the process is
// ended by SIGINT, SIGTERM, SIGHUP or SIGXFSZ, then ends it as the signal
// would have.
void installTemporaryFileCleanup();

// Removes the temporary file of a write in progress, if any; safe to call
// from a signal handler.
void removeTemporaryFileNow();
