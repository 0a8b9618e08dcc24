/*
 * Converts paths to and from UTF-8 text through UTF-16.
 */
#include "platform/path_text.h"

#include "wide_text.h"

namespace platform {

std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(windows::widened(text)); }

// The generic form turns backslashes into slashes: a\b gives a/b.
std::string textOfPath(const std::filesystem::path& path) { return windows::narrowed(path.generic_wstring()); }

}  // namespace platform
