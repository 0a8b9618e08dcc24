#include "platform/file_names.h"

namespace platform {

// Every byte but '/' and NUL may be in a name; isPlainFileName refuses
// those already.
bool nameThisSystemCannotHold(std::string_view) { return false; }

std::string nameAsThisSystemCompares(std::string_view name) { return std::string(name); }

}  // namespace platform
