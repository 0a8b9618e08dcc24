// Which file a path names, so that two paths can be told to be one file:
// the device and the inode on POSIX, the volume's serial number and the
// file's index on it on Windows. Links are followed, as opening the path
// would follow them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/system_error.h"

namespace platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The file (or directory) at `path`; none when nothing is there or it
// cannot be told.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

// Flushes the names in `directory` (files created, linked, renamed or
// removed there) to the disk; false when that fails. Where the system
// keeps its directories' changes in order by itself (Windows), true.
bool flushDirectory(const std::filesystem::path& directory);
// The same, with the system's number for why it failed in `error`.
bool flushDirectory(const std::filesystem::path& directory, SystemError& error);

}  // namespace platform
