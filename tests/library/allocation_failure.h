// Making allocations of the test program fail, so that the library's
// answer to memory running out is reached at a known call: the program's
// operator new is replaced (allocation_failure.cpp) by one that fails, as
// under real exhaustion (std::bad_alloc, or null from the nothrow forms),
// at the allocation chosen or while every allocation is to fail.
#pragma once

#include <atomic>
#include <cstddef>

// The allocation after the next `skipped` ones, on any thread, fails, once.
void failAnAllocation(std::size_t skipped = 0);
// Whether the allocation chosen has failed yet (and the choice is spent).
bool allocationFailed();

// While set, every allocation of the process fails (the library's own
// threads' too).
extern std::atomic<bool> allocationsFail;
