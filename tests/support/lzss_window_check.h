// A property of LZSS blocks that the encoder's tests and its fuzz target
// both check: the block never reads a window position the games' decoder
// leaves undefined.
#pragma once

#include <cstddef>
#include <cstdint>

// True when no reference of the LZSS block (`size` bytes, N first) reads a
// window position from 4078 to 4095 before a decoded byte has been written
// there: the games' decoder leaves those positions undefined. Walks the
// tokens as the decoder does, up to N bytes.
bool lzssReadsOnlyDefinedWindow(const std::uint8_t* block, std::size_t size);
