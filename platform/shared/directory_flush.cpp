/*
 * Flushes a directory by path; a failure's number is read at once, before another call can replace
 * it.
 */
#include "platform/file_identity.h"
#include "platform/shared/os.h"

namespace platform {

bool flushDirectory(const std::filesystem::path& directory) { return os::syncDirectory(directory); }

bool flushDirectory(const std::filesystem::path& directory, SystemError& error) {
    if (os::syncDirectory(directory)) return true;
    error = os::lastError();
    return false;
}

}  // namespace platform
