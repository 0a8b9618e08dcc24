// Finishing or taking back a volume set's write that a stopped run left
// unfinished (set_journal.h), before the set is read or written again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "reporter.h"

// A journal beside the index at `indexPath` (as the command line names
// it) is acted on: a write it records as moving is taken back, one moved
// is completed, and a note says which. A write in progress in another run
// holds the lock of the journal's directory (platform/directory_lock.h)
// from its journal to the journal's removal: that is waited for, and then
// there is nothing to do. The note goes to `events`. "" when there is none or it was
// dealt with; otherwise the reason for a message about the index.
std::string recoverUnfinishedSetWrite(const std::string& indexPath, restool::Events& events);

// The same for every journal in the directories of `targets`, before they
// are written: a file a stopped write of a set holds is never written
// again before that write is finished or taken back, whichever index it
// is reached by. The first reason one cannot be dealt with.
std::string recoverUnfinishedSetWritesBeside(const std::vector<std::filesystem::path>& targets,
                                             restool::Events& events);

// Both, for a container about to be read: its own journal (a volume
// index's), then, when its old file is kept beside it (it is a file of a
// set whose write is unfinished), every journal beside it.
std::string recoverUnfinishedSetWritesOf(const std::string& path, restool::Events& events);
