// How the process takes memory for large buffers, and what its allocator
// does with memory that is freed.
#pragma once

#include <cstddef>

namespace platform {

// The process is about to take and free large blocks over and over, on
// several threads at once (an entry's decoded bytes each): freed memory is
// kept for the next block instead of going back to the system, whose taking
// back and handing out again costs a page fault for every page and, between
// threads, waits on the process's memory map. What is kept is no more than
// was in use at once. Once per process is enough; more calls change nothing.
void keepFreedMemoryForReuse();

// The size of a large page, where the system has them: a buffer this
// large or more is best taken from takeLargePageBuffer.
constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// Memory for a buffer of `size` bytes that std::free releases, or null when
// it cannot be had. Where the system backs memory with large pages when
// asked (Linux), the buffer starts on a large page and its whole large
// pages are asked for such backing: its first touch then costs a fault for
// every 2 MiB instead of one for every 4 KiB, and reading it back keeps far
// fewer address translations. Elsewhere it is plain malloc memory.
void* takeLargePageBuffer(std::size_t size);

}  // namespace platform
