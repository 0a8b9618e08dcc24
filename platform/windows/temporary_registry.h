// The registry of temporary files (atomic_file.cpp writes them, the
// console control handler of interruption.cpp removes them): fixed storage
// and lock-free atomics, so that the handler, which Windows runs on a
// thread of its own, finds every temporary file that exists without taking
// a lock or allocating. Beside the fixed slots, a set written whole has a
// table of its own, one slot for each of its files (openSetSlots),
// allocated when its write begins and known to the handler through an
// atomic pointer until it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/output_directory.h"

namespace platform::windows {

constexpr std::size_t kTemporaryPathRoom = 4096;  // UTF-16 units of a temporary path, its NUL included
constexpr std::size_t kTemporaryRandomLetters = 6;  // that end a temporary name

// A slot of the registry for a temporary file's name: its index, or -1
// when all are taken.
int claimTemporarySlot();

// The table of slots of a set's files, `count` of them with room for
// paths of `room` units (their NUL included), allocated now (a
// std::bad_alloc leaves none) and known to the handler from here on; false
// when a table is open already. One at a time in a process.
bool openSetSlots(std::size_t count, std::size_t room);
// A slot of that table for a path of `units` units, its NUL included: its
// index, or -1 when there is no table, all of its slots are taken or the
// path does not fit.
int claimSetSlot(std::size_t units);
// The table is no longer needed (each of its slots given back): the
// handler no longer knows it from here on, and it is freed once the
// handler no longer looks at it.
void closeSetSlots();

// The path held in `slot`.
const wchar_t* temporarySlotPath(int slot);

// `.NAME.` (NAME cut to fit) beside the file `name` of `directory`, as a
// path, and the name as cut: what a temporary name of that file begins
// with and what its letters check.
std::wstring temporaryPrefixFor(const OutputDirectory& directory, const std::filesystem::path& name,
                                std::wstring* cutName = nullptr);

// Creates a fresh file named `prefix` and six letters (the last three a
// check of `name`, the target's name as cut, and the first three:
// platform/shared/temporary_names.h), its name in `slot`, which then knows
// it, and takes its lock (lockTemporary) on a second handle, `lock`; the
// handle, or INVALID_HANDLE_VALUE (as an integer) with the last error set.
// When the process is being ended it does not return: the thread waits for
// that end.
std::intptr_t createRegisteredTemporary(int slot, const std::wstring& prefix, std::wstring_view name,
                                        std::intptr_t& lock);

// The advisory lock of a temporary file: one byte far past any data, so
// that it never stands in the way of reading or writing the file. True
// when `handle` took it (a handle of a file whose lock nobody holds).
bool lockTemporary(std::intptr_t handle);

// When the process is being ended, waits for that end and never returns.
void awaitTheEndIfStopping();

// The owner gives up its temporary name: `step(path)` (a move; a removal)
// runs with no handler touching the name meanwhile, and returns whether
// the registry forgets it. False, with the last error ERROR_FILE_NOT_FOUND,
// when the name is no longer the owner's to give up (a handler removed it).
bool beginGivingUp(int slot);
void endGivingUp(int slot, bool forgotten);
template <typename Step>
bool giveUpTemporaryName(int slot, Step step);

// The slot, its name given up or never created, is no longer needed: free
// again, unless a handler holds it.
void releaseTemporarySlot(int slot);

// Removes every temporary name that is known, waiting first for a file
// being created, or a name being given up, on another thread. `stopping`:
// no temporary file may be created afterwards; otherwise the slots go back
// to their owners, whose names are gone. The end is begun once: a stopping
// call that finds it begun waits for it and never returns.
void removeKnownTemporaries(bool stopping);

// The last error, kept across `step`.
unsigned long lastSystemError();
void setLastSystemError(unsigned long error);

template <typename Step>
bool giveUpTemporaryName(int slot, Step step) {
    if (!beginGivingUp(slot)) {
        awaitTheEndIfStopping();
        setLastSystemError(2);  // ERROR_FILE_NOT_FOUND
        return false;
    }
    const bool forgotten = step(temporarySlotPath(slot));
    const unsigned long error = lastSystemError();
    endGivingUp(slot, forgotten);
    setLastSystemError(error);
    return forgotten;
}

}  // namespace platform::windows
