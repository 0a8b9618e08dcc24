// Making one allocation of the test program fail, so that the library's
// answer to memory running out is reached at a known call: the program's
// operator new is replaced (allocation_failure.cpp) by one that throws
// std::bad_alloc, as under real exhaustion, at the allocation chosen.
#pragma once

#include <cstddef>

// The allocation after the next `skipped` ones, on any thread, fails, once.
void failAnAllocation(std::size_t skipped = 0);
// Whether the allocation chosen has failed yet (and the choice is spent).
bool allocationFailed();
