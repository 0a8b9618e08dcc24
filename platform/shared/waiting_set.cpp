#include "platform/waiting_set.h"

#include <algorithm>
#include <optional>

#include "platform/directory_lock.h"
#include "platform/shared/os.h"
#include "platform/shared/temporary_names.h"
#include "platform/shared/temporary_registry.h"

namespace platform {

namespace {

std::optional<FileIdentity> identityOf(const OutputDirectory& directory) {
    if (!directory.opened()) return std::nullopt;
    return os::identityOfDirectory(os::directoryHandle(directory));
}

bool before(const FileIdentity& a, const FileIdentity& b) {
    return a.device != b.device ? a.device < b.device : a.index < b.index;
}

}  // namespace

struct WaitingSet::Locks {
    // Each directory once, in the order of the identities, with its lock
    // (held or not: Windows locks no directory).
    std::vector<std::pair<FileIdentity, std::unique_ptr<DirectoryLock>>> directories;
};

WaitingSet::WaitingSet(const std::vector<std::pair<OutputDirectory, std::filesystem::path>>& files,
                       const std::vector<OutputDirectory>& alsoLocked)
    : locks_(std::make_unique<Locks>()) {
    std::vector<std::pair<FileIdentity, const OutputDirectory*>> directories;
    const auto add = [&](const OutputDirectory& directory) {
        if (const auto identity = identityOf(directory)) directories.emplace_back(*identity, &directory);
    };
    for (const auto& [directory, name] : files) add(directory);
    for (const OutputDirectory& directory : alsoLocked) add(directory);
    std::sort(directories.begin(), directories.end(),
              [](const auto& a, const auto& b) { return before(a.first, b.first); });
    for (std::size_t i = 0; i < directories.size(); ++i) {
        if (i > 0 && directories[i].first == directories[i - 1].first) continue;
        // Two locks of one directory in one process would wait for each
        // other: each is taken once.
        locks_->directories.emplace_back(directories[i].first, std::make_unique<DirectoryLock>(*directories[i].second));
    }
    // Each place has room for the longest temporary name of the set.
    std::size_t room = 1;
    for (const auto& [directory, name] : files) {
        if (!directory.opened()) continue;
        room =
            std::max(room, shared::temporaryPrefixFor(directory, name).inSlot.size() + shared::kTemporaryLetters + 1);
    }
    ready_ = shared::openSetSlots(files.size(), std::min(room, os::kTemporaryNameRoom));
}

WaitingSet::~WaitingSet() {
    if (ready_) shared::closeSetSlots();
}

bool WaitingSet::locks(const OutputDirectory& directory) const {
    const auto identity = identityOf(directory);
    if (!identity) return false;
    for (const auto& [locked, lock] : locks_->directories)
        if (locked == *identity) return lock->held();
    return false;
}

}  // namespace platform
