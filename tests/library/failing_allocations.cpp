#include "failing_allocations.h"

#include <cstdlib>
#include <new>

std::atomic<bool> allocationsFail{false};

namespace {

void* allocated(std::size_t size) noexcept {
    if (allocationsFail.load(std::memory_order_relaxed)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocatedOrThrown(std::size_t size) {
    if (void* memory = allocated(size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

// Every form that allocates without an alignment of its own, and every
// form that frees what they gave (the aligned ones stay the runtime's, on
// both sides).
void* operator new(std::size_t size) { return allocatedOrThrown(size); }
void* operator new[](std::size_t size) { return allocatedOrThrown(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocated(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocated(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
