// An advisory lock on a directory, held while one lives: for steps on the
// files of one directory that two runs must not interleave. Taking it
// waits for a run that holds it. A lock that cannot be had (the directory
// cannot be opened, the file system has no locks) is not held, and says
// so; the lock is only between runs of this program, and ends with the
// process that holds it, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/output_directory.h"

namespace platform {

class DirectoryLock {
public:
    explicit DirectoryLock(const std::filesystem::path& directory);
    // The directory opened once (output_directory.h), not looked up again.
    explicit DirectoryLock(const OutputDirectory& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const { return handle_ >= 0; }

private:
    std::intptr_t handle_ = -1;
};

}  // namespace platform
