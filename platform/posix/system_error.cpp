/*
 * Turns an errno value into strerror's text, which later calls may overwrite.
 */
#include "platform/system_error.h"

#include <cstring>

namespace platform {

const char* describe(SystemError error) { return std::strerror(error.code); }

}  // namespace platform
