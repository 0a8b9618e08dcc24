#include "failing_allocations.h"

#include <cstdlib>
#include <new>

std::atomic<bool> allocationsFail{false};

void* operator new(std::size_t size) {
    if (allocationsFail.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
