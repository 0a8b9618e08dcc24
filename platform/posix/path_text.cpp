/*
 * Converts between text and paths without re-encoding, since POSIX paths are plain bytes.
 */
#include "platform/path_text.h"

namespace platform {

std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(text); }

std::string textOfPath(const std::filesystem::path& path) { return path.string(); }

}  // namespace platform
