#include "platform/waiting_set.h"

#include <algorithm>

#include "temporary_registry.h"

namespace platform {

// Windows locks no directory (directory_lock.h): each temporary file of a
// set keeps its own lock, on a handle, while it waits.
struct WaitingSet::Locks {};

WaitingSet::WaitingSet(const std::vector<std::pair<OutputDirectory, std::filesystem::path>>& files,
                       const std::vector<OutputDirectory>&)
    : locks_(std::make_unique<Locks>()) {
    // Each place has room for the longest temporary path of the set.
    std::size_t room = 1;
    for (const auto& [directory, name] : files) {
        if (!directory.opened()) continue;
        room = std::max(room, windows::temporaryPrefixFor(directory, name).size() + windows::kTemporaryRandomLetters + 1);
    }
    ready_ = windows::openSetSlots(files.size(), std::min(room, windows::kTemporaryPathRoom));
}

WaitingSet::~WaitingSet() {
    if (ready_) windows::closeSetSlots();
}

bool WaitingSet::locks(const OutputDirectory&) const { return false; }

}  // namespace platform
