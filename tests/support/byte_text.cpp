/*
 * Turns fixture text into bytes; hex stops quietly at the first piece that is not hexadecimal.
 */
#include "byte_text.h"

#include <sstream>

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes hex(const std::string& text) {
    std::istringstream in(text);
    Bytes bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}
