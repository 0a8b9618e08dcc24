// Opening a <cstdio> stream by a UTF-8 path, for the two extractors, and
// the look for a link at the path before a stream is opened to write.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// std::fopen(path, mode), with `path` in UTF-8 on every system. On Windows
// a stream opened for writing ("w..." or "a...") is never a link, a
// junction or a device that stands at the name: those are refused (null,
// errno EACCES) in the same step that opens.
std::FILE* openStream(const std::string& path, const char* mode);

// True when a symbolic link stands at the UTF-8 path `path`, dangling or
// not. The extractors write no entry through one, so none can reach
// outside the output directory. A link made between this look and the open
// that follows is still followed: <cstdio> has no way to refuse one, and
// that window is accepted.
bool symbolicLinkAt(const std::string& path);

}  // namespace platform
