/*
 * Allocates byte buffers through one helper that picks malloc, calloc or a process-wide source for
 * large sizes. The source and its threshold are shared atomics. A null from any of them becomes an
 * empty ByteBuffer.
 */
#include "byte_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct LargeBuffers {
    std::atomic<LargeBufferSource> take{nullptr};
    std::atomic<std::uint64_t> from{0};
};

LargeBuffers& largeBuffers() {
    static LargeBuffers buffers;
    return buffers;
}

// Memory for `size` bytes, zeroed when asked: from the large-buffer source
// when one is set and the buffer is that large, else from malloc.
std::uint8_t* take(std::uint64_t size, bool zeroed) {
    // Where size_t has 32 bits, the casts below would cut a larger size short.
    if (size > SIZE_MAX) return nullptr;
    const LargeBufferSource source = largeBuffers().take.load(std::memory_order_acquire);
    if (source != nullptr && size >= largeBuffers().from.load(std::memory_order_relaxed)) {
        auto* bytes = static_cast<std::uint8_t*>(source(static_cast<std::size_t>(size)));
        if (bytes != nullptr && zeroed) std::memset(bytes, 0, static_cast<std::size_t>(size));
        return bytes;
    }
    // malloc(0) may give null, which would look like failure.
    const std::size_t taken = size == 0 ? 1 : static_cast<std::size_t>(size);
    return static_cast<std::uint8_t*>(zeroed ? std::calloc(taken, 1) : std::malloc(taken));
}

}  // namespace

void FreeDeleter::operator()(std::uint8_t* bytes) const { std::free(bytes); }

void takeLargeBuffersFrom(LargeBufferSource source, std::uint64_t from) {
    // Stored before the source, so a thread that sees the new source also sees its threshold.
    // Raising 0 to 1 keeps empty requests with malloc.
    largeBuffers().from.store(from == 0 ? 1 : from, std::memory_order_relaxed);
    largeBuffers().take.store(source, std::memory_order_release);
}

ByteBuffer allocateZeroed(std::uint64_t size) { return ByteBuffer(take(size, true)); }

ByteBuffer allocateUninitialized(std::uint64_t size) { return ByteBuffer(take(size, false)); }
