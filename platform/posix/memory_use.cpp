#include "platform/memory_use.h"

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on a GNU system, which the test below needs

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace platform {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Blocks up to 32 MiB from the heap, not a mapping of their own (the
    // most glibc adapts itself to, fixed from the start); the heap given
    // back only past 256 MiB free at its top, and grown 64 MiB at a time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

void* takeLargePageBuffer(std::size_t size) {
    // Whole large pages, so that the last one is not shared with another
    // block; the part of it past `size` is never touched, so never held.
    if (size > SIZE_MAX - kLargePageSize) return nullptr;
    const std::size_t rounded = (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
    void* memory = nullptr;
    if (posix_memalign(&memory, kLargePageSize, rounded == 0 ? kLargePageSize : rounded) != 0) return nullptr;
#if defined(MADV_HUGEPAGE)
    // Only the large pages that lie wholly within the buffer: a large page
    // of which only a part is used would be held whole. Where large pages
    // are off, or taken on every mapping anyway, the advice changes nothing.
    const std::size_t whole = size / kLargePageSize * kLargePageSize;
    if (whole != 0) madvise(memory, whole, MADV_HUGEPAGE);
#endif
    return memory;
}

}  // namespace platform
