/*
 * Converts text between UTF-8 and UTF-16 with the Win32 calls. The two functions that return
 * strings ask the system for the length first and convert into a string of that size second, while
 * narrowInto fills a caller's buffer and works without the heap.
 */
#include "wide_text.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace platform::windows {

std::wstring widened(std::string_view text) {
    if (text.empty()) return {};
    // The system takes an int, so longer text is cut to INT_MAX bytes; a plain cast could give a
    // negative size, and -1 would mean "read up to a NUL".
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrowed(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::size_t narrowInto(const wchar_t* text, std::size_t length, char* into, std::size_t room) {
    if (room == 0) return 0;
    std::size_t written = 0;
    // Character by character (a surrogate pair at once), so that a cut
    // never splits one.
    for (std::size_t at = 0; at < length;) {
        const bool pair = at + 1 < length && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
                          text[at + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        char bytes[8];
        const int got = WideCharToMultiByte(CP_UTF8, 0, text + at, units, bytes, sizeof bytes, nullptr, nullptr);
        // The >= keeps a byte for the NUL: with room 4, a three-byte character fits at written 0,
        // but nothing fits after it.
        if (got <= 0 || written + static_cast<std::size_t>(got) >= room) break;
        for (int i = 0; i < got; ++i) into[written++] = bytes[i];
        at += static_cast<std::size_t>(units);
    }
    into[written] = '\0';
    return written;
}

}  // namespace platform::windows
