/*
 * Tunes glibc's allocator once per process, with concurrent first callers waiting until the
 * settings are made; without glibc the call does nothing.
 */
#include "memory_reuse.h"

#include <cstdlib>  // defines __GLIBC__ on a GNU system
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace restool_python {

void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
    });
#endif
}

}  // namespace restool_python
