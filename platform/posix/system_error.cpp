#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

const char* describe(SystemError error) { return std::strerror(error.code); }

bool isNoSuchFile(SystemError error) { return error.code == ENOENT; }

}  // namespace platform
