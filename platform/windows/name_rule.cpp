// Plain code, built on every system, so that the rule is tested anywhere.
#include "platform/file_names.h"

#include <array>
#include <string>

namespace platform {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The device names; a digit 1 to 9 follows COM and LPT. (Windows also
// takes the superscript digits there; in UTF-8 they are no ASCII digit,
// and such names are refused as well.)
bool isDeviceName(std::string_view stem) {
    std::string name;
    for (const char c : stem) name += upper(c);
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view device : kPlain)
        if (name == device) return true;
    const bool numbered = name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0;
    if (!numbered) return false;
    const std::string_view number = std::string_view(name).substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

bool windowsCannotHoldName(std::string_view name) {
    if (name.empty()) return false;  // no plain name in the first place, refused elsewhere
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) return true;
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return true;
    }
    if (name.back() == '.' || name.back() == ' ') return true;
    // The device is the part before the first dot, spaces at its end taken
    // off: "nul.txt", "CON .tar.gz".
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    return isDeviceName(stem);
}

}  // namespace platform
