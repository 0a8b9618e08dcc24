#include "platform/memory_use.h"

#include <cstdlib>  // defines __GLIBC__ on a GNU system, which the test below needs

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

}  // namespace platform
