#include "allocation_failure.h"

#include <cstdlib>
#include <new>

std::atomic<bool> allocationsFail{false};

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> failed{false};
std::atomic<std::size_t> left{0};

// Whether this allocation is the one chosen to fail (and the choice spent).
bool chosenToFail() {
    if (!armed.load(std::memory_order_relaxed)) return false;
    std::size_t now = left.load();
    while (true) {
        if (now == 0) {
            bool expected = true;
            return armed.compare_exchange_strong(expected, false);
        }
        if (left.compare_exchange_weak(now, now - 1)) return false;
    }
}

void* allocated(std::size_t size) noexcept {
    if (allocationsFail.load(std::memory_order_relaxed)) return nullptr;
    if (chosenToFail()) {
        failed = true;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* allocatedOrThrown(std::size_t size) {
    if (void* memory = allocated(size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void failAnAllocation(std::size_t skipped) {
    failed = false;
    left = skipped;
    armed = true;
}

bool allocationFailed() { return failed; }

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
