// Bytes in memory: heap buffers that own them, and views that do not.
#pragma once

#include <cstddef>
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

// Where buffers of `from` bytes or more come from, for a program that has a
// better source for them than malloc (say, memory the system can back with
// large pages): `source(size)` gives memory for `size` bytes that std::free
// releases, or null when it cannot be had. Set once, before any thread
// allocates; null goes back to malloc for every size.
using LargeBufferSource = void* (*)(std::size_t size);
void takeLargeBuffersFrom(LargeBufferSource source, std::uint64_t from);
