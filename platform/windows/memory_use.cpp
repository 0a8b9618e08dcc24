#include "platform/memory_use.h"

namespace platform {

// The process heap of Windows keeps freed blocks for reuse by itself (its
// low-fragmentation front end); there is nothing to set.
void keepFreedMemoryForReuse() {}

}  // namespace platform
