// The files of a set written whole wait under their temporary names, all
// of them, before the first is moved into place (PreparedFile with
// AtomicWriteOptions::set): more of them than the places kept for other
// writes, and more than the process may hold open. A WaitingSet gives them
// places of their own, known to the interruption handlers as every
// temporary file is (so an interruption removes them all), and holds the
// lock of each of their directories (directory_lock.h) while it lives. A
// temporary file of the set in a directory so locked gives its own lock up
// once it is written, and then holds no descriptor while it waits: another
// run removes stale temporaries from a directory only while it holds that
// lock shared (removeStaleTemporaries), which it cannot while the set
// holds it. Where a directory cannot be locked, the set's files there keep
// their own locks. Windows locks no directory: there each file keeps its
// lock, on a handle, of which a process may have many more.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/output_directory.h"

namespace platform {

class WaitingSet {
public:
    // Places for the temporary files of `files` (a directory and the name
    // of a file in it, each), and the locks of their directories and of
    // `alsoLocked`, each directory once, taken in the order of their
    // identities so that two runs never wait for each other; taking one
    // waits for a run that holds it. One at a time in a process.
    WaitingSet(const std::vector<std::pair<OutputDirectory, std::filesystem::path>>& files,
               const std::vector<OutputDirectory>& alsoLocked);
    ~WaitingSet();
    WaitingSet(const WaitingSet&) = delete;
    WaitingSet& operator=(const WaitingSet&) = delete;

    // False when there are no places: another WaitingSet lives.
    bool ready() const { return ready_; }
    // Whether this set holds the lock of `directory`.
    bool locks(const OutputDirectory& directory) const;

private:
    struct Locks;  // the system's side: the directories locked
    bool ready_ = false;
    std::unique_ptr<Locks> locks_;
};

}  // namespace platform
