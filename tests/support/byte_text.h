// Bytes for fixtures, written as text or as hexadecimal pairs. Free of any
// system header, so the unit tests of the cross build use it as they are.
#pragma once

#include <string>

#include "bytes.h"

Bytes bytesOf(const std::string& text);

// Bytes written as hexadecimal pairs separated by spaces: "C0 05 87".
Bytes hex(const std::string& text);
