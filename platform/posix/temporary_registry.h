// The registry of temporary files (atomic_file.cpp writes them, the
// handlers of signals.cpp remove them): fixed storage and lock-free
// atomics, so that a signal handler on any thread can find every temporary
// file that exists with async-signal-safe calls only. Beside the fixed
// slots, a set written whole has a table of its own, one slot for each of
// its files (openSetSlots), allocated when its write begins and known to
// the handlers through an atomic pointer until it ends.
#pragma once

#include <limits.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "signal_owner.h"

namespace platform::posix {

constexpr std::size_t kTemporaryPathRoom = PATH_MAX;  // bytes of a temporary path, its NUL included
constexpr std::size_t kTemporaryNameRoom = NAME_MAX + 1;  // bytes of a temporary name, its NUL included
constexpr std::size_t kTemporaryRandomLetters = 6;    // that end a temporary name

// A slot of the registry for a temporary file's name: its index, or -1
// when all are taken.
int claimTemporarySlot();

// The table of slots of a set's files, `count` of them, allocated now (a
// std::bad_alloc leaves none) and known to the handlers from here on;
// false when a table is open already. One at a time in a process.
bool openSetSlots(std::size_t count);
// A slot of that table: its index, or -1 when there is no table or all
// of its slots are taken.
int claimSetSlot();
// The table is no longer needed (each of its slots given back): no
// handler knows it from here on, and it is freed once none looks at it.
void closeSetSlots();

// The name held in `slot`, in its directory.
const char* temporarySlotName(int slot);

// Creates a fresh file in the directory `directory` (a descriptor, open
// as long as the slot knows the file), named `prefix` and six letters
// (platform/shared/temporary_names.h), and takes its lock; its name in
// `slot`, which then knows it, and the six letters in `letters`. The
// descriptor, or -1 with errno set; `lock` is then the descriptor that
// holds its lock (-1 where the file system has none). When the process is
// being ended, it does not return: the thread waits for that end.
int createRegisteredTemporary(int slot, int directory, const std::string& prefix, char* letters, int& lock);

// When the process is being ended (a handler or a stop has begun removing
// every temporary file), waits for that end and never returns.
void awaitTheEndIfStopping();

// The slot's name is the owner's alone from here to endGivingUp (false when
// it is no longer the owner's: a handler removed it).
bool beginGivingUp(int slot);
// `forgotten`: the name is gone (moved or removed) or left to the caller;
// otherwise the registry knows it again.
void endGivingUp(int slot, bool forgotten);

// The owner gives up its temporary name: `step(name)` (a rename; a link
// and an unlink; an unlink, each relative to its directory) runs with the
// handled signals held on this thread and no handler on another touching
// the name, and returns whether the registry forgets it. False, with errno
// ENOENT, when the name is no longer the owner's to give up (a removal for
// a run that goes on took it); when a handler took it because the process
// is being ended, it does not return: the thread waits for that end, so
// that nothing is told of a write the end cut short.
template <typename Step>
bool giveUpTemporaryName(int slot, Step step) {
    const HandledSignalsHeld held;
    if (!beginGivingUp(slot)) {
        awaitTheEndIfStopping();
        errno = ENOENT;
        return false;
    }
    const bool forgotten = step(temporarySlotName(slot));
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
// The end of the process is begun once: a stopping call that finds it
// begun (on another thread, or a second fault) waits for it and never
// returns, so that one message at most tells why the process ends.
void removeKnownTemporaries(bool stopping);

}  // namespace platform::posix
