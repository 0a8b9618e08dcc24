#include "platform/waiting_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "output_directory.h"
#include "platform/directory_lock.h"
#include "temporary_registry.h"

namespace platform {

namespace {

// The device and inode of the directory open as `fd`; none when fstat fails.
std::optional<std::pair<dev_t, ino_t>> directoryIdentity(const OutputDirectory& directory) {
    struct stat status;
    if (!directory.opened() || fstat(posix::descriptorOf(directory), &status) != 0) return std::nullopt;
    return std::pair(status.st_dev, status.st_ino);
}

}  // namespace

struct WaitingSet::Locks {
    // Each directory once, in the order of the identities, with its lock
    // (held or not).
    std::vector<std::pair<std::pair<dev_t, ino_t>, std::unique_ptr<DirectoryLock>>> directories;
};

WaitingSet::WaitingSet(const std::vector<std::pair<OutputDirectory, std::filesystem::path>>& files,
                       const std::vector<OutputDirectory>& alsoLocked)
    : locks_(std::make_unique<Locks>()) {
    std::vector<std::pair<std::pair<dev_t, ino_t>, const OutputDirectory*>> directories;
    const auto add = [&](const OutputDirectory& directory) {
        if (const auto identity = directoryIdentity(directory)) directories.emplace_back(*identity, &directory);
    };
    for (const auto& [directory, name] : files) add(directory);
    for (const OutputDirectory& directory : alsoLocked) add(directory);
    std::sort(directories.begin(), directories.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < directories.size(); ++i) {
        if (i > 0 && directories[i].first == directories[i - 1].first) continue;
        // Two locks of one directory in one process would wait for each
        // other: each is taken once.
        locks_->directories.emplace_back(directories[i].first, std::make_unique<DirectoryLock>(*directories[i].second));
    }
    ready_ = posix::openSetSlots(files.size());
}

WaitingSet::~WaitingSet() {
    if (ready_) posix::closeSetSlots();
}

bool WaitingSet::locks(const OutputDirectory& directory) const {
    const auto identity = directoryIdentity(directory);
    if (!identity) return false;
    for (const auto& [locked, lock] : locks_->directories)
        if (locked == *identity) return lock->held();
    return false;
}

}  // namespace platform
