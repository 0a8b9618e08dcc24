#include "display_text.h"

#include <algorithm>

#include "restool/program.h"

namespace {

// The length of the valid UTF-8 sequence that starts at text[at], or 0
// when none does. The ranges of the second byte exclude overlong forms
// (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and code points past
// U+10FFFF (F4 90..BF).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

bool isControl(std::string_view text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead < 0x20 || lead == 0x7F;
    // U+0080..U+009F: C2 followed by 80..9F.
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

// Calls `put` with each piece of `text` in the notation of the header; for
// a path, its separators as this system shows them.
template <typename Put>
void escapeEach(std::string_view text, Put put, bool path = false) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0 || isControl(text, at, length)) {
            // Only this byte: the next one may start a valid sequence.
            const auto byte = static_cast<unsigned char>(text[at]);
            const char escaped[4] = {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
            put(std::string_view(escaped, 4));
            ++at;
            continue;
        }
        if (path && restool::separatesFolders(text[at])) {
            const char separator = restool::shownSeparator();
            put(std::string_view(&separator, 1));
            ++at;
            continue;
        }
        if (text[at] == '\\') put("\\");
        put(text.substr(at, length));
        at += length;
    }
}

std::string escaped(std::string_view text, bool path) {
    std::string shown;
    shown.reserve(text.size());
    escapeEach(
        text, [&](std::string_view piece) { shown.append(piece); }, path);
    return shown;
}

std::size_t escapedInto(std::string_view text, char* buffer, std::size_t size, bool path) {
    std::size_t length = 0;
    bool full = false;  // the first piece that does not fit ends the text
    escapeEach(
        text,
        [&](std::string_view piece) {
            full = full || length + piece.size() >= size;
            if (full) return;
            std::copy(piece.begin(), piece.end(), buffer + length);
            length += piece.size();
        },
        path);
    if (size > 0) buffer[std::min(length, size - 1)] = '\0';
    return length;
}

}  // namespace

std::string escapeForDisplay(std::string_view text) { return escaped(text, false); }

std::size_t escapeForDisplayInto(std::string_view text, char* buffer, std::size_t size) {
    return escapedInto(text, buffer, size, false);
}

std::string escapePathForDisplay(std::string_view path) { return escaped(path, true); }

std::size_t escapePathForDisplayInto(std::string_view path, char* buffer, std::size_t size) {
    return escapedInto(path, buffer, size, true);
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::size_t displayWidth(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    return characters;
}

std::string_view displayPrefix(std::string_view text, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters == width) return text.substr(0, at);
        ++characters;
    }
    return text;
}
