// How the process's allocator treats memory that is freed.
#pragma once

namespace platform {

// The process is about to take and free large blocks over and over, on
// several threads at once (an entry's decoded bytes each): freed memory is
// kept for the next block instead of going back to the system, whose taking
// back and handing out again costs a page fault for every page and, between
// threads, waits on the process's memory map. What is kept is no more than
// was in use at once. Once per process is enough; more calls change nothing.
void keepFreedMemoryForReuse();

}  // namespace platform
