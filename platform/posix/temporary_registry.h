// The registry of temporary files (atomic_file.cpp writes them, the
// handlers of signals.cpp remove them): fixed storage and lock-free
// atomics, so that a signal handler on any thread can find every temporary
// file that exists with async-signal-safe calls only.
#pragma once

#include <limits.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "signal_owner.h"

namespace platform::posix {

constexpr std::size_t kTemporaryPathRoom = PATH_MAX;  // bytes of a temporary path, its NUL included
constexpr std::size_t kTemporaryRandomLetters = 6;    // that end a temporary name

// A slot of the registry for a temporary file's name: its index, or -1
// when all are taken.
int claimTemporarySlot();

// The path held in `slot`.
const char* temporarySlotPath(int slot);

// Creates a fresh file named `prefix` and six random letters, its name in
// `slot`, which then knows it; the descriptor, or -1 with errno set (to
// ECANCELED when the process is being ended).
int createRegisteredTemporary(int slot, const std::string& prefix);

// The slot's name is the owner's alone from here to endGivingUp (false when
// it is no longer the owner's: a handler removed it).
bool beginGivingUp(int slot);
// `forgotten`: the name is gone (moved or removed) or left to the caller;
// otherwise the registry knows it again.
void endGivingUp(int slot, bool forgotten);

// The owner gives up its temporary name: `step(path)` (a rename; a link and
// an unlink; an unlink) runs with the handled signals held on this thread
// and no handler on another touching the name, and returns whether the
// registry forgets it. False, with errno ENOENT, when the name is no longer
// the owner's to give up.
template <typename Step>
bool giveUpTemporaryName(int slot, Step step) {
    const HandledSignalsHeld held;
    if (!beginGivingUp(slot)) {
        errno = ENOENT;
        return false;
    }
    const bool forgotten = step(temporarySlotPath(slot));
    const int error = errno;
    endGivingUp(slot, forgotten);
    errno = error;
    return forgotten;
}

// The slot, its name given up or never created, is no longer needed: free
// again, unless a handler holds it.
void releaseTemporarySlot(int slot);

// Unlinks every temporary name that is known, waiting first for a file
// being created, or a name being given up, on another thread. `stopping`:
// no temporary file may be created afterwards, and the slots stay with the
// handler; otherwise they go back to their owners, whose names are gone.
void removeKnownTemporaries(bool stopping);

}  // namespace platform::posix
