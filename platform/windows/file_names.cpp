#include "platform/file_names.h"

namespace platform {

bool nameThisSystemCannotHold(std::string_view name) { return windowsCannotHoldName(name); }

}  // namespace platform
