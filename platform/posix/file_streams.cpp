/*
 * Passes path and mode unchanged to fopen; null means failure.
 */
#include "platform/file_streams.h"

namespace platform {

std::FILE* openStream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace platform
