#include "platform/memory_use.h"

#include <cstdlib>

namespace platform {

// The process heap of Windows keeps freed blocks for reuse by itself (its
// low-fragmentation front end); there is nothing to set.
void keepFreedMemoryForReuse() {}

// Large pages on Windows need a privilege ordinary users do not hold (and
// memory taken so is never paged out): plain heap memory.
void* takeLargePageBuffer(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

}  // namespace platform
