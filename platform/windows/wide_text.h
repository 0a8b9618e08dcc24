// Between the Windows files of the layer: UTF-8 (every string outside
// platform/) to UTF-16 (every name the system takes) and back. Nothing
// else in the project converts text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::windows {

// `text` in UTF-16. Bytes that are no UTF-8 come out as U+FFFD, so such a
// name is never found by accident under another one.
std::wstring widened(std::string_view text);

// `text` in UTF-8; an unpaired surrogate comes out as U+FFFD.
std::string narrowed(std::wstring_view text);

// `text` into `into` as UTF-8 with a NUL, cut to `room` bytes at a whole
// character; the bytes written, the NUL not counted. Allocates nothing.
std::size_t narrowInto(const wchar_t* text, std::size_t length, char* into, std::size_t room);

}  // namespace platform::windows
