#include "platform/shared/input_mappings.h"

#include <atomic>
#include <cstdint>

#include "platform/interruption.h"

namespace platform::shared {

namespace {

// The live input mappings, [begin, end) each; a slot whose begin is 0 is
// free, 1 being filled. A handler reads them with lock-free atomics only.
constexpr std::uintptr_t kFreeSlot = 0;
constexpr std::uintptr_t kSlotBeingFilled = 1;
struct MappingSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uint64_t> device{0};
    std::atomic<std::uint64_t> index{0};
    std::atomic<bool> detached{false};
};
constexpr std::size_t kMappingSlots = 64;  // inputs mapped at once; restool maps one at a time
MappingSlot mappings[kMappingSlots];

std::atomic<void (*)()> unreadableInputStop{nullptr};

}  // namespace

bool rememberInputMapping(const void* begin, std::size_t size, FileIdentity file) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (MappingSlot& slot : mappings) {
        std::uintptr_t expected = kFreeSlot;
        if (!slot.begin.compare_exchange_strong(expected, kSlotBeingFilled)) continue;
        slot.device.store(file.device);
        slot.index.store(file.index);
        slot.detached.store(false);
        // The end first: a handler that sees the begin sees a whole range.
        slot.end.store(first + size);
        slot.begin.store(first);
        return true;
    }
    return false;
}

bool forgetInputMapping(const void* begin) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (MappingSlot& slot : mappings) {
        const bool detached = slot.detached.load();
        std::uintptr_t expected = first;
        if (slot.begin.compare_exchange_strong(expected, kFreeSlot)) return detached;
    }
    return false;
}

bool inLiveInputMapping(const void* begin, std::size_t size) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (const MappingSlot& slot : mappings) {
        const std::uintptr_t mappedBegin = slot.begin.load();
        if (mappedBegin > kSlotBeingFilled && first < slot.end.load() && first + size > mappedBegin) return true;
    }
    return false;
}

void detachInputMappingsOf(FileIdentity file, bool (*detach)(void* begin, std::size_t size)) {
    for (MappingSlot& slot : mappings) {
        const std::uintptr_t begin = slot.begin.load();
        if (begin <= kSlotBeingFilled || slot.detached.load() || slot.device.load() != file.device ||
            slot.index.load() != file.index)
            continue;
        if (detach(reinterpret_cast<void*>(begin), slot.end.load() - begin)) slot.detached.store(true);
    }
}

void stopOnUnreadableInput() {
    if (void (*const stop)() = unreadableInputStop.load()) stop();
}

}  // namespace platform::shared

namespace platform {

void setUnreadableInputStop(void (*stop)()) { shared::unreadableInputStop.store(stop); }

}  // namespace platform
