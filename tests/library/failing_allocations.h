// A test binary's operator new that fails on demand: while
// allocationsFail is set, every allocation of the process throws
// std::bad_alloc (the library's own threads' too).
#pragma once

#include <atomic>

extern std::atomic<bool> allocationsFail;
