// The system's own number (SystemError) for a failure the standard library
// reported as a std::error_code: on POSIX its value is errno whichever
// category holds it; on Windows a system_category value is the Windows
// error code, and a generic one (an errno of the C runtime) is given the
// Windows code of that meaning. Included by nothing outside platform/.
#pragma once

#include <system_error>

#include "platform/system_error.h"

namespace platform {

SystemError systemErrorOf(const std::error_code& error);

}  // namespace platform
