#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> failed{false};
std::atomic<std::size_t> left{0};

}  // namespace

void failAnAllocation(std::size_t skipped) {
    failed = false;
    left = skipped;
    armed = true;
}

bool allocationFailed() { return failed; }

void* operator new(std::size_t size) {
    if (armed.load(std::memory_order_relaxed)) {
        std::size_t now = left.load();
        bool chosen = false;
        while (true) {
            if (now == 0) {
                bool expected = true;
                chosen = armed.compare_exchange_strong(expected, false);
                break;
            }
            if (left.compare_exchange_weak(now, now - 1)) break;
        }
        if (chosen) {
            failed = true;
            throw std::bad_alloc();
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
