// Opening a <cstdio> stream by a UTF-8 path, for the two extractors.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// std::fopen(path, mode), with `path` in UTF-8 on every system. On Windows
// a stream opened for writing ("w..." or "a...") is never a link, a
// junction or a device that stands at the name: those are refused (null,
// errno EACCES) in the same step that opens.
std::FILE* openStream(const std::string& path, const char* mode);

}  // namespace platform
