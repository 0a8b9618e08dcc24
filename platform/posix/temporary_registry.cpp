#include "temporary_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/shared/temporary_names.h"

namespace platform::posix {

namespace {

// A slot is Free; Claimed by a TemporaryFile (no file of its name exists,
// or the owner has given its file up); Registered (a file exists under the
// name in `name`); GivingUp (its owner is moving or removing that name); or
// Removing (a handler took it to unlink that name; only a removal for a
// run that goes on gives it back, as Claimed).
//
// - A file is created only in the creation section: on a thread that holds
//   the handled signals, holding `creating`, and only while `stopping` is
//   clear. There the name is written into the owner's Claimed slot, the
//   file is created (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing that exists
//   is opened) relative to its directory and locked, and the slot is made
//   Registered before `creating` is let go. Outside the section, then, every temporary file that exists is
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
    int directory = -1;  // a descriptor of the directory that holds the name
    char name[kTemporaryNameRoom] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::size_t kSlots = 64;  // files written at the same time; extract keeps at most 32 waiting
Slot slots[kSlots];
std::atomic_flag creating = ATOMIC_FLAG_INIT;
std::atomic<bool> stopping{false};

// The slots of a set's files, indexed after the fixed ones. A handler
// counts itself in `lookingAtSets` before it loads `setSlots`, and out once
// it is done with them; the table is freed only after it was taken from
// `setSlots` and no handler was counted in (both sequentially consistent,
// so a handler counted in later loads the pointer emptied).
struct SetSlots {
    std::size_t count = 0;
    std::unique_ptr<Slot[]> slots;
    std::atomic<std::size_t> next{0};  // where the next claim begins to look
};
std::atomic<SetSlots*> setSlots{nullptr};
std::atomic<int> lookingAtSets{0};
static_assert(std::atomic<SetSlots*>::is_always_lock_free);

Slot& slotAt(int index) {
    const auto at = static_cast<std::size_t>(index);
    return at < kSlots ? slots[at] : setSlots.load()->slots[at - kSlots];
}

// Calls `step` on every slot, the fixed ones and those of a set's table.
template <typename Step>
void forEverySlot(Step step) {
    for (Slot& slot : slots) step(slot);
    ++lookingAtSets;
    if (SetSlots* const table = setSlots.load(); table != nullptr)
        for (std::size_t i = 0; i < table->count; ++i) step(table->slots[i]);
    --lookingAtSets;
}

static_assert(kTemporaryRandomLetters == shared::kTemporaryLetters);

// The three random letters of a temporary name, from the kernel's random
// bytes (a counter and the clock when there are none), and the three that
// check them and `name`.
void fillLetters(std::string_view name, char* into) {
    unsigned char random[shared::kRandomLetters];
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
    shared::temporaryLetters(name, random, into);
}

// Whether the file open as `fd` is the one named `name` in `directory`.
enum class Named { Yes, No, Unknown };  // Unknown: a call failed, errno says why
Named stillNamed(int fd, int directory, const char* name) {
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) != 0) return Named::Unknown;
    if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Named::No : Named::Unknown;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? Named::Yes : Named::No;
}

constexpr int kNameLost = -1;  // lockFreshFile: another run took the name
constexpr int kNoLock = -2;    // lockFreshFile: the file system has no such locks
constexpr int kNoHolder = -3;  // lockFreshFile: no descriptor to hold it (errno says why)

// Takes the lock of a file just created as `name`, open as `fd`, and gives
// the descriptor that holds it from now on: a second one, open for reading,
// so that closing the written one is a close of that file as any other (a
// duplicate of it when the file cannot be read). A later run removes a
// temporary file whose lock it can take (removeStaleTemporaries), and then
// only while the name is still that file's: so a file whose lock another
// run took first, or that it removed before this lock was taken, is given
// up for another name (kNameLost). On a file system without these locks
// none is held (kNoLock), and no run removes a file there either.
int lockFreshFile(int fd, int directory, const char* name) {
    int holder = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (holder < 0 && errno == ENOENT) return kNameLost;  // removed already
    if (holder < 0) holder = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (holder < 0) return kNoHolder;
    if (flock(holder, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        close(holder);
        return taken ? kNameLost : kNoLock;
    }
    const Named named = stillNamed(holder, directory, name);
    if (named != Named::Yes) {
        const int error = errno;
        close(holder);
        errno = error;
        return named == Named::No ? kNameLost : kNoHolder;
    }
    return holder;
}

}  // namespace

int claimTemporarySlot() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed)) return static_cast<int>(i);
    }
    return -1;
}

bool openSetSlots(std::size_t count) {
    auto table = std::make_unique<SetSlots>();
    table->count = count;
    table->slots = std::make_unique<Slot[]>(count);
    SetSlots* expected = nullptr;
    if (!setSlots.compare_exchange_strong(expected, table.get())) return false;
    table.release();
    return true;
}

int claimSetSlot() {
    SetSlots* const table = setSlots.load();
    if (table == nullptr) return -1;
    // Files claim their slots in turn and give them back at the end: the
    // search begins where the last claim ended.
    const std::size_t from = table->next.load();
    for (std::size_t k = 0; k < table->count; ++k) {
        const std::size_t i = (from + k) % table->count;
        int expected = Free;
        if (table->slots[i].state.compare_exchange_strong(expected, Claimed)) {
            table->next.store(i + 1);
            return static_cast<int>(kSlots + i);
        }
    }
    return -1;
}

void closeSetSlots() {
    SetSlots* const table = setSlots.exchange(nullptr);
    while (lookingAtSets.load() != 0) {
        // A handler on another thread is going through the table.
    }
    delete table;
}

const char* temporarySlotName(int slot) { return slotAt(slot).name; }

int createRegisteredTemporary(int slotIndex, int directory, const std::string& prefix, char* letters, int& lock) {
    Slot& slot = slotAt(slotIndex);
    // The name without its leading dot and the dot before the letters.
    const std::string_view name = std::string_view(prefix).substr(1, prefix.size() - 2);
    int fd = -1;
    int error = 0;
    lock = -1;
    {
        const HandledSignalsHeld held;
        while (creating.test_and_set()) {
            // Another thread is creating a file: a few calls at most.
        }
        if (!stopping.load()) {
            slot.directory = directory;
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::memcpy(slot.name, prefix.data(), prefix.size());
                fillLetters(name, slot.name + prefix.size());
                slot.name[prefix.size() + kTemporaryRandomLetters] = '\0';
                // 0666: the umask (or the directory's default ACL) gives the
                // mode, as for any new file; the process's umask is never
                // changed, so threads that create files at once all get it.
                fd = openat(directory, slot.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
                error = errno;
                if (fd >= 0) {
                    lock = lockFreshFile(fd, directory, slot.name);
                    if (lock == kNameLost || lock == kNoHolder) {
                        // Another run took it for a stale one: a fresh name.
                        // Without a descriptor to hold the lock (or a call
                        // that tells whether it is still this file's), the
                        // file is removed, and creating fails.
                        error = lock == kNameLost ? EEXIST : errno;
                        if (lock == kNoHolder) unlinkat(directory, slot.name, 0);
                        close(fd);
                        fd = -1;
                        lock = -1;
                    }
                    if (lock == kNoLock) lock = -1;
                }
                if (fd >= 0 || error != EEXIST) break;
            }
            if (fd >= 0) {
                std::memcpy(letters, slot.name + prefix.size(), kTemporaryRandomLetters);
                slot.state.store(Registered);
            }
        }
        creating.clear();
    }
    if (fd < 0 && error == 0) awaitTheEndIfStopping();
    errno = error;
    return fd;
}

bool beginGivingUp(int slot) {
    int expected = Registered;
    return slotAt(slot).state.compare_exchange_strong(expected, GivingUp);
}

void endGivingUp(int slot, bool forgotten) { slotAt(slot).state.store(forgotten ? Claimed : Registered); }

void releaseTemporarySlot(int slot) {
    // A slot a handler holds (Removing) stays with it.
    int expected = Claimed;
    slotAt(slot).state.compare_exchange_strong(expected, Free);
}

void awaitTheEndIfStopping() {
    if (!stopping.load()) return;
    // The thread that ends the process does so shortly; this one has
    // nothing more to do or say.
    const sigset_t all = [] {
        sigset_t set;
        sigfillset(&set);
        return set;
    }();
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) pause();
}

void removeKnownTemporaries(bool stop) {
    const int savedErrno = errno;
    if (stop) {
        if (stopping.exchange(true)) awaitTheEndIfStopping();
        // The end is this thread's: no handler may run here again and
        // stop it half way (a handler that runs now is left, and its
        // signal restored, when it returns).
        const sigset_t handled = handledSignalSet();
        pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    }
    while (creating.test()) {
    }
    forEverySlot([](Slot& slot) {
        for (;;) {
            int expected = Registered;
            if (slot.state.compare_exchange_strong(expected, Removing)) {
                unlinkat(slot.directory, slot.name, 0);
                break;
            }
            if (expected != GivingUp) break;
            // Its owner, on another thread, is moving or removing it.
        }
    });
    // For a run that goes on the slots taken are given back: their names
    // are gone.
    if (!stopping.load()) {
        forEverySlot([](Slot& slot) {
            int expected = Removing;
            slot.state.compare_exchange_strong(expected, Claimed);
        });
    }
    errno = savedErrno;
}

}  // namespace platform::posix
