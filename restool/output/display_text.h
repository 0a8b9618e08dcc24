// Names and paths on a terminal. A name comes from a container, a path
// from the command line or a volume index: either may hold bytes that a
// terminal takes for commands (ESC sequences, CR, BS, the C1 controls) or
// that are not text at all. Every line restool prints for people shows
// them escaped, in one notation that can be read back to the exact bytes:
//
//   - valid UTF-8 that is printable stays as it is;
//   - a backslash is written as two backslashes;
//   - any other byte, that is an ASCII control (0x00-0x1F, 0x7F), a byte
//     of a C1 control (U+0080-U+009F, the pairs C2 80 to C2 9F) or a byte
//     that is not part of valid UTF-8, is written as \xHH in lower-case
//     hexadecimal ("\x1b" for ESC).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` in the notation above.
std::string escapeForDisplay(std::string_view text);

// The same into `buffer` of `size` bytes, NUL-terminated and cut short when
// it does not fit; allocates nothing. The length written.
std::size_t escapeForDisplayInto(std::string_view text, char* buffer, std::size_t size);

// A path in the same notation, but for its separators: each one shows as
// this system's own ('/' on POSIX; '\' on Windows, where '/' and '\' both
// separate folders and neither is part of a name, so a '\' there is not
// doubled). Names stay in the notation above.
std::string escapePathForDisplay(std::string_view path);
std::size_t escapePathForDisplayInto(std::string_view path, char* buffer, std::size_t size);

// True when `text` is valid UTF-8: no stray continuation byte, no
// sequence cut short, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool isValidUtf8(std::string_view text);

// Characters (code points) in `text`, which must be valid UTF-8: the
// columns an escaped text takes, save for wide characters.
std::size_t displayWidth(std::string_view text);

// The first `width` characters of the valid UTF-8 `text`.
std::string_view displayPrefix(std::string_view text, std::size_t width);
