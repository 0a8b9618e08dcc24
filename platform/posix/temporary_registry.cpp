#include "temporary_registry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace platform::posix {

namespace {

// A slot is Free; Claimed by a TemporaryFile (no file of its name exists,
// or the owner has given its file up); Registered (a file exists under the
// name in `path`); GivingUp (its owner is moving or removing that name); or
// Removing (a handler took it to unlink that name; only a removal for a
// run that goes on gives it back, as Claimed).
//
// - A file is created only in the creation section: on a thread that holds
//   the handled signals, holding `creating`, and only while `stopping` is
//   clear. There the name is written into the owner's Claimed slot, the
//   file is created (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing that exists
//   is opened), and the slot is made Registered before `creating` is let
//   go. Outside the section, then, every temporary file that exists is
//   Registered or GivingUp (or was left over, and is reported).
// - An owner gives its name up (moves it into place, or unlinks it) only
//   after turning its slot from Registered to GivingUp, on a thread that
//   holds the handled signals, and turns it to Claimed (forgotten) or back
//   to Registered after. So a handler never unlinks a name that its owner
//   has already removed, and which another program may have taken since.
// - A handler sets `stopping` when the process ends, so that no creation
//   section starts after it; waits while `creating` is held, which is by a section
//   on another thread (its own thread holds the signals inside one); then
//   takes every slot from Registered to Removing and unlinks its name,
//   waiting on a slot that is GivingUp (on another thread) until that ends.
//   Both flags are sequentially consistent: either a section sees
//   `stopping`, or the handler sees the section's hold on `creating`.
// - An owner writes its slot's name only while the slot is Claimed.
enum SlotState : int { Free, Claimed, Registered, GivingUp, Removing };

// Every member initialized, all to zero: the slots are then in place from
// the start, with no code run for them before main (which would touch each
// slot's page, 64 page faults at every start).
struct Slot {
    std::atomic<int> state{Free};
    char path[kTemporaryPathRoom] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::size_t kSlots = 64;  // files written at the same time; extract keeps at most 32 waiting
Slot slots[kSlots];
std::atomic_flag creating = ATOMIC_FLAG_INIT;
std::atomic<bool> stopping{false};

// The six letters of a temporary name, from the kernel's random bytes; a
// counter and the clock when there are none.
void fillRandomLetters(char* into) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kTemporaryRandomLetters];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^ (std::uint64_t{counter++} << 32) ^
                            static_cast<std::uint64_t>(getpid());
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mix >> 56);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
        }
    }
    for (std::size_t i = 0; i < kTemporaryRandomLetters; ++i) into[i] = kLetters[random[i] % (sizeof kLetters - 1)];
}

}  // namespace

int claimTemporarySlot() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed)) return static_cast<int>(i);
    }
    return -1;
}

const char* temporarySlotPath(int slot) { return slots[slot].path; }

int createRegisteredTemporary(int slotIndex, const std::string& prefix) {
    Slot& slot = slots[slotIndex];
    const HandledSignalsHeld held;
    while (creating.test_and_set()) {
        // Another thread is creating a file: one open() at most.
    }
    int fd = -1;
    int error = ECANCELED;  // the process is being ended
    if (!stopping.load()) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::memcpy(slot.path, prefix.data(), prefix.size());
            fillRandomLetters(slot.path + prefix.size());
            slot.path[prefix.size() + kTemporaryRandomLetters] = '\0';
            // 0666: the umask (or the directory's default ACL) gives the
            // mode, as for any new file; the process's umask is never
            // changed, so threads that create files at once all get it.
            fd = open(slot.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (fd >= 0 || error != EEXIST) break;
        }
        if (fd >= 0) slot.state.store(Registered);
    }
    creating.clear();
    errno = error;
    return fd;
}

bool beginGivingUp(int slot) {
    int expected = Registered;
    return slots[slot].state.compare_exchange_strong(expected, GivingUp);
}

void endGivingUp(int slot, bool forgotten) { slots[slot].state.store(forgotten ? Claimed : Registered); }

void releaseTemporarySlot(int slot) {
    // A slot a handler holds (Removing) stays with it.
    int expected = Claimed;
    slots[slot].state.compare_exchange_strong(expected, Free);
}

void removeKnownTemporaries(bool stop) {
    const int savedErrno = errno;
    if (stop) stopping.store(true);
    while (creating.test()) {
    }
    for (Slot& slot : slots) {
        for (;;) {
            int expected = Registered;
            if (slot.state.compare_exchange_strong(expected, Removing)) {
                unlink(slot.path);
                break;
            }
            if (expected != GivingUp) break;
            // Its owner, on another thread, is moving or removing it.
        }
    }
    // For a run that goes on the slots taken are given back: their names
    // are gone.
    if (!stopping.load()) {
        for (Slot& slot : slots) {
            int expected = Removing;
            slot.state.compare_exchange_strong(expected, Claimed);
        }
    }
    errno = savedErrno;
}

}  // namespace platform::posix
