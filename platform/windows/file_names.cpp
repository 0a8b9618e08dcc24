#include "platform/file_names.h"

#include <windows.h>

#include "wide_text.h"

namespace platform {

bool nameThisSystemCannotHold(std::string_view name) { return windowsCannotHoldName(name); }

// Upper case by the system's own table, for every letter (NTFS ignores the
// case of "é" as of "e"), not only a-z.
std::string nameAsThisSystemCompares(std::string_view name) {
    std::wstring wide = windows::widened(name);
    if (wide.empty()) return std::string(name);
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length, nullptr,
                      nullptr, 0) != length)
        return windows::narrowed(wide);
    return windows::narrowed(upper);
}

}  // namespace platform
