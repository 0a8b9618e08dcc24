/*
 * Turns errno numbers into text and sorts them into yes-or-no conditions.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/shared/system_error_of.h"

namespace platform {

// A later strerror call may overwrite this text.
const char* describe(SystemError error) { return std::strerror(error.code); }

bool isNoSuchFile(SystemError error) { return error.code == ENOENT; }

// The category is dropped, so the value must already be an errno number.
SystemError systemErrorOf(const std::error_code& error) { return SystemError{error.value()}; }

bool nameIsTaken(SystemError error) { return error.code == EEXIST; }

bool isOutOfDescriptors(SystemError error) { return error.code == EMFILE || error.code == ENFILE; }

// EDQUOT: a quota can run out while the disk has room.
bool isDiskFull(SystemError error) { return error.code == ENOSPC || error.code == EDQUOT; }

bool isRefused(SystemError error) { return error.code == EACCES || error.code == EPERM || error.code == EROFS; }

}  // namespace platform
