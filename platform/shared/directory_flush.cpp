#include "platform/file_identity.h"
#include "platform/shared/os.h"

namespace platform {

bool flushDirectory(const std::filesystem::path& directory) { return os::syncDirectory(directory); }

}  // namespace platform
