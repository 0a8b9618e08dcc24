#include "platform/directory_lock.h"

namespace platform {

// Windows locks byte ranges of files, not directories: no lock is held.
DirectoryLock::DirectoryLock(const std::filesystem::path&) {}

DirectoryLock::DirectoryLock(const OutputDirectory&) {}

DirectoryLock::~DirectoryLock() = default;

}  // namespace platform
