// Bytes in memory: heap buffers that own them, and views that do not.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

// Bytes held elsewhere (a buffer, a mapped file), read only.
using ByteView = std::span<const std::uint8_t>;

// Heap byte buffers, released with std::free.
struct FreeDeleter {
    void operator()(std::uint8_t* bytes) const;
};
using ByteBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// A zero-filled buffer of `size` bytes, or null when the memory cannot be
// had. A buffer of zero bytes always exists.
ByteBuffer allocateZeroed(std::uint64_t size);

// A buffer of `size` bytes whose content is undefined, for data that is to
// be written over whole before it is read; null when the memory cannot be
// had. A buffer of zero bytes always exists.
ByteBuffer allocateUninitialized(std::uint64_t size);
