#include "temporary_registry.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/shared/temporary_names.h"

namespace platform::windows {

namespace {

// The slots and their states are those of the POSIX side (see its
// temporary_registry.cpp): Free; Claimed by a TemporaryFile; Registered (a
// file exists under the name in `path`); GivingUp (its owner is moving or
// removing that name); Removing (a handler took it to remove that name).
// The console control handler always runs on a thread of its own, so it
// simply waits for a creation or a giving-up in progress on the others;
// nothing has to be held off on the owner's thread.
enum SlotState : int { Free, Claimed, Registered, GivingUp, Removing };

// Every member initialized, all to zero: the slots are then in place from
// the start, with no code run for them before main.
struct Slot {
    std::atomic<int> state{Free};
    wchar_t path[kTemporaryPathRoom] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::size_t kSlots = 64;  // files written at the same time; extract keeps at most 32 waiting
Slot slots[kSlots];
std::atomic_flag creating = ATOMIC_FLAG_INIT;
std::atomic<bool> stopping{false};

// The slots of a set's files, indexed after the fixed ones: their states,
// and their paths of `room` units each. The handler counts itself in
// `lookingAtSets` before it loads `setSlots`, and out once it is done with
// them; the table is freed only after it was taken from `setSlots` and the
// handler was not counted in (both sequentially consistent).
struct SetSlots {
    std::size_t count = 0;
    std::size_t room = 0;
    std::unique_ptr<std::atomic<int>[]> states;
    std::unique_ptr<wchar_t[]> paths;
    std::atomic<std::size_t> next{0};  // where the next claim begins to look
};
std::atomic<SetSlots*> setSlots{nullptr};
std::atomic<int> lookingAtSets{0};
static_assert(std::atomic<SetSlots*>::is_always_lock_free);

std::atomic<int>& stateOf(int index) {
    const auto at = static_cast<std::size_t>(index);
    return at < kSlots ? slots[at].state : setSlots.load()->states[at - kSlots];
}

wchar_t* pathOf(int index) {
    const auto at = static_cast<std::size_t>(index);
    if (at < kSlots) return slots[at].path;
    SetSlots* const table = setSlots.load();
    return table->paths.get() + (at - kSlots) * table->room;
}

// Calls `step(state, path)` on every slot, the fixed ones and those of a
// set's table.
template <typename Step>
void forEverySlot(Step step) {
    for (Slot& slot : slots) step(slot.state, slot.path);
    ++lookingAtSets;
    if (SetSlots* const table = setSlots.load(); table != nullptr)
        for (std::size_t i = 0; i < table->count; ++i) step(table->states[i], table->paths.get() + i * table->room);
    --lookingAtSets;
}

static_assert(kTemporaryRandomLetters == shared::kTemporaryLetters);

// The three random letters of a temporary name, from the system's random
// numbers (a counter and the clock when there are none), and the three
// that check them and `name`.
void fillLetters(std::wstring_view name, wchar_t* into) {
    unsigned char random[shared::kRandomLetters];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        static std::atomic<unsigned> counter{0};
        std::uint64_t mix = GetTickCount64() ^ (std::uint64_t{counter++} << 32) ^ GetCurrentProcessId();
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mix >> 56);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
        }
    }
    shared::temporaryLetters(name, random, into);
}

// True when the file open as `handle` is to be removed: another run took
// it for a stale one before its lock was taken here.
bool deletePending(HANDLE handle) {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
           standard.DeletePending;
}

}  // namespace

unsigned long lastSystemError() { return GetLastError(); }
void setLastSystemError(unsigned long error) { SetLastError(error); }

int claimTemporarySlot() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed)) return static_cast<int>(i);
    }
    return -1;
}

bool openSetSlots(std::size_t count, std::size_t room) {
    auto table = std::make_unique<SetSlots>();
    table->count = count;
    table->room = room;
    table->states = std::make_unique<std::atomic<int>[]>(count);
    table->paths = std::make_unique<wchar_t[]>(count * room);
    SetSlots* expected = nullptr;
    if (!setSlots.compare_exchange_strong(expected, table.get())) return false;
    table.release();
    return true;
}

int claimSetSlot(std::size_t units) {
    SetSlots* const table = setSlots.load();
    if (table == nullptr || units > table->room) return -1;
    // Files claim their slots in turn and give them back at the end: the
    // search begins where the last claim ended.
    const std::size_t from = table->next.load();
    for (std::size_t k = 0; k < table->count; ++k) {
        const std::size_t i = (from + k) % table->count;
        int expected = Free;
        if (table->states[i].compare_exchange_strong(expected, Claimed)) {
            table->next.store(i + 1);
            return static_cast<int>(kSlots + i);
        }
    }
    return -1;
}

void closeSetSlots() {
    SetSlots* const table = setSlots.exchange(nullptr);
    while (lookingAtSets.load() != 0) {
        // The handler is going through the table.
    }
    delete table;
}

const wchar_t* temporarySlotPath(int slot) { return pathOf(slot); }

bool lockTemporary(std::intptr_t handle) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != 0;
}

void awaitTheEndIfStopping() {
    if (!stopping.load()) return;
    for (;;) Sleep(INFINITE);
}

std::intptr_t createRegisteredTemporary(int slotIndex, const std::wstring& prefix, std::wstring_view name,
                                        std::intptr_t& lock) {
    wchar_t* const path = pathOf(slotIndex);
    lock = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    while (creating.test_and_set()) {
        // Another thread is creating a file: a few calls at most.
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_OPERATION_ABORTED;  // the process is being ended
    const bool ending = stopping.load();
    if (!ending) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::memcpy(path, prefix.data(), prefix.size() * sizeof(wchar_t));
            fillLetters(name, path + prefix.size());
            path[prefix.size() + kTemporaryRandomLetters] = L'\0';
            // CREATE_NEW: nothing that exists is opened, a link neither.
            // Others may read it (the read-back does) and remove it: a
            // handler on another thread removes it while it is open here.
            file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC | WRITE_OWNER,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
                // WRITE_OWNER is for passing an owner on, which only some
                // users may do: without it the file can still be written.
                file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            error = GetLastError();
            if (file != INVALID_HANDLE_VALUE) {
                // The lock is held by a handle of its own, which outlives
                // the closing of the written one; a file another run took
                // for a stale one meanwhile is given up for another name.
                const HANDLE locking = CreateFileW(path, GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
                error = GetLastError();
                const bool held = locking != INVALID_HANDLE_VALUE &&
                                  lockTemporary(reinterpret_cast<std::intptr_t>(locking)) && !deletePending(locking);
                if (held) {
                    lock = reinterpret_cast<std::intptr_t>(locking);
                } else {
                    if (locking != INVALID_HANDLE_VALUE) CloseHandle(locking);
                    CloseHandle(file);
                    file = INVALID_HANDLE_VALUE;
                    // A file this run could not lock is removed (it may be
                    // removed already); a name lost to another run, tried
                    // again under another.
                    DeleteFileW(path);
                    if (locking == INVALID_HANDLE_VALUE) break;
                    error = ERROR_FILE_EXISTS;
                }
            }
            if (file != INVALID_HANDLE_VALUE || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) break;
        }
        if (file != INVALID_HANDLE_VALUE) stateOf(slotIndex).store(Registered);
    }
    creating.clear();
    if (ending) awaitTheEndIfStopping();
    SetLastError(error);
    return reinterpret_cast<std::intptr_t>(file);
}

bool beginGivingUp(int slot) {
    int expected = Registered;
    return stateOf(slot).compare_exchange_strong(expected, GivingUp);
}

void endGivingUp(int slot, bool forgotten) { stateOf(slot).store(forgotten ? Claimed : Registered); }

void releaseTemporarySlot(int slot) {
    int expected = Claimed;
    stateOf(slot).compare_exchange_strong(expected, Free);
}

void removeKnownTemporaries(bool stop) {
    const DWORD savedError = GetLastError();
    if (stop && stopping.exchange(true)) awaitTheEndIfStopping();
    while (creating.test()) {
    }
    forEverySlot([](std::atomic<int>& state, const wchar_t* path) {
        for (;;) {
            int expected = Registered;
            if (state.compare_exchange_strong(expected, Removing)) {
                // Open elsewhere (it is being written), the file is
                // removed once its last handle is closed, at the latest
                // when the process ends.
                // A temporary given the read-only attribute of the file
                // it replaces cannot be removed with it.
                if (!DeleteFileW(path) && GetLastError() == ERROR_ACCESS_DENIED &&
                    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL))
                    DeleteFileW(path);
                break;
            }
            if (expected != GivingUp) break;
        }
    });
    if (!stopping.load()) {
        forEverySlot([](std::atomic<int>& state, const wchar_t*) {
            int expected = Removing;
            state.compare_exchange_strong(expected, Claimed);
        });
    }
    SetLastError(savedError);
}

}  // namespace platform::windows
