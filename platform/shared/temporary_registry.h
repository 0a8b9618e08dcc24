// The registry of temporary files (atomic_file.cpp writes them, the
// interruption handlers remove them): fixed storage and lock-free atomics,
// so that a handler on any thread (a POSIX signal handler, the Windows
// console handler on a thread of its own) finds every temporary file that
// exists without taking a lock or allocating, with async-signal-safe calls
// only. Beside the fixed slots, a set written whole has a table of its
// own, one slot for each of its files (openSetSlots), allocated when its
// write begins and known to the handlers through an atomic pointer until
// it ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/output_directory.h"
#include "platform/shared/os.h"

namespace platform::shared {

// What a temporary name of the file `name` of a directory begins with:
// `.NAME.` (NAME cut to fit a file name) as a slot holds it (os::nameIn),
// NAME as cut (what its letters check), and its path as messages show it,
// with the length of that path in the system's units.
struct TemporaryPrefix {
    os::NameText inSlot;
    os::NameText cutName;
    std::string shown;
    std::size_t pathUnits = 0;
};
TemporaryPrefix temporaryPrefixFor(const OutputDirectory& directory, const std::filesystem::path& name);

// A slot of the registry for a temporary file's name: its index, or -1
// when all are taken.
int claimTemporarySlot();

// The table of slots of a set's files, `count` of them with room for names
// of `room` units (their NUL included, at most os::kTemporaryNameRoom),
// allocated now (a std::bad_alloc leaves none) and known to the handlers
// from here on; false when a table is open already. One at a time in a
// process.
bool openSetSlots(std::size_t count, std::size_t room);
// A slot of that table for a name of `units` units, its NUL included: its
// index, or -1 when there is no table, all of its slots are taken or the
// name does not fit.
int claimSetSlot(std::size_t units);
// The table is no longer needed (each of its slots given back): no
// handler knows it from here on, and it is freed once none looks at it.
void closeSetSlots();

// The name held in `slot` (os::nameIn of its directory).
const os::NameUnit* temporarySlotName(int slot);

// Creates a fresh file in `directory` named `prefix` (TemporaryPrefix::inSlot)
// and six letters (platform/shared/temporary_names.h, the last three a
// check of `cutName`), and takes its lock; its name in `slot`, which then
// knows it. The handle, or os::kNoHandle with the last error set; `lock`
// is then the handle that holds its lock (os::kNoHandle where the file
// system has none). When the process is being ended it does not return:
// the thread waits for that end.
os::Handle createRegisteredTemporary(int slot, os::Handle directory, const os::NameText& prefix,
                                     const os::NameText& cutName, os::Handle& lock);

// When the process is being ended (a handler or a stop has begun removing
// every temporary file), waits for that end and never returns.
void awaitTheEndIfStopping();

// The slot's name is the owner's alone from here to endGivingUp (false when
// it is no longer the owner's: a handler removed it).
bool beginGivingUp(int slot);
// `forgotten`: the name is gone (moved or removed) or left to the caller;
// otherwise the registry knows it again.
void endGivingUp(int slot, bool forgotten);

// The owner gives up its temporary name: `step(name)` (a move; a removal)
// runs with the handlers held on this thread and no handler on another
// touching the name, and returns whether the registry forgets it. False,
// with the last error os::nameGoneError(), when the name is no longer the
// owner's to give up (a removal for a run that goes on took it); when a
// handler took it because the process is being ended, it does not return:
// the thread waits for that end, so that nothing is told of a write the
// end cut short.
template <typename Step>
bool giveUpTemporaryName(int slot, Step step) {
    const os::HandlersHeldHere held;
    if (!beginGivingUp(slot)) {
        awaitTheEndIfStopping();
        os::setLastError(os::nameGoneError());
        return false;
    }
    const bool forgotten = step(temporarySlotName(slot));
    const SystemError error = os::lastError();
    endGivingUp(slot, forgotten);
    os::setLastError(error);
    return forgotten;
}

// The slot, its name given up or never created, is no longer needed: free
// again, unless a handler holds it.
void releaseTemporarySlot(int slot);

// Removes every temporary name that is known, waiting first for a file
// being created, or a name being given up, on another thread. `stopping`:
// no temporary file may be created afterwards, and the slots stay with the
// handler; otherwise they go back to their owners, whose names are gone.
// The end of the process is begun once: a stopping call that finds it
// begun (on another thread, or a second fault) waits for it and never
// returns, so that one message at most tells why the process ends.
void removeKnownTemporaries(bool stopping);

}  // namespace platform::shared
