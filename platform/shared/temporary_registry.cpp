#include "platform/shared/temporary_registry.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/shared/temporary_names.h"

namespace platform::shared {

namespace {

// A slot is Free; Claimed by a TemporaryFile (no file of its name exists,
// or the owner has given its file up); Registered (a file exists under the
// name in `name`); GivingUp (its owner is moving or removing that name); or
// Removing (a handler took it to remove that name; only a removal for a
// run that goes on gives it back, as Claimed).
//
// - A file is created only in the creation section: on a thread that holds
//   the handlers (os::HandlersHeldHere), holding `creating`, and only while
//   `stopping` is clear. There the name is written into the owner's Claimed
//   slot, the file is created exclusively (nothing that exists is opened, a
//   link neither) relative to its directory and locked, and the slot is
//   made Registered before `creating` is let go. Outside the section, then,
//   every temporary file that exists is Registered or GivingUp (or was left
//   over, and is reported).
// - An owner gives its name up (moves it into place, or removes it) only
//   after turning its slot from Registered to GivingUp, on a thread that
//   holds the handlers, and turns it to Claimed (forgotten) or back to
//   Registered after. So a handler never removes a name that its owner has
//   already removed, and which another program may have taken since.
// - A handler sets `stopping` when the process ends, so that no creation
//   section starts after it; waits while `creating` is held, which is by a
//   section on another thread (its own thread holds the handlers inside
//   one; the Windows console handler has a thread of its own); then takes
//   every slot from Registered to Removing and removes its name, waiting on
//   a slot that is GivingUp (on another thread) until that ends. Both flags
//   are sequentially consistent: either a section sees `stopping`, or the
//   handler sees the section's hold on `creating`.
// - An owner writes its slot's name only while the slot is Claimed.
enum SlotState : int { Free, Claimed, Registered, GivingUp, Removing };

// Every member initialized, all to zero: the slots are then in place from
// the start, with no code run for them before main (which would touch each
// slot's page, 64 page faults at every start).
struct Slot {
    std::atomic<int> state{Free};
    os::Handle directory = os::kNoHandle;  // the directory that holds the name
    os::NameUnit name[os::kTemporaryNameRoom] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::size_t kSlots = 64;  // files written at the same time; extract keeps at most 32 waiting
Slot slots[kSlots];
std::atomic_flag creating = ATOMIC_FLAG_INIT;
std::atomic<bool> stopping{false};

// The slots of a set's files, indexed after the fixed ones: their states,
// directories and names of `room` units each. A handler counts itself in
// `lookingAtSets` before it loads `setSlots`, and out once it is done with
// them; the table is freed only after it was taken from `setSlots` and no
// handler was counted in (both sequentially consistent, so a handler
// counted in later loads the pointer emptied).
struct SetSlots {
    std::size_t count = 0;
    std::size_t room = 0;
    std::unique_ptr<std::atomic<int>[]> states;
    std::unique_ptr<os::Handle[]> directories;
    std::unique_ptr<os::NameUnit[]> names;
    std::atomic<std::size_t> next{0};  // where the next claim begins to look
};
std::atomic<SetSlots*> setSlots{nullptr};
std::atomic<int> lookingAtSets{0};
static_assert(std::atomic<SetSlots*>::is_always_lock_free);

// A slot's parts, wherever it lies.
struct SlotView {
    std::atomic<int>& state;
    os::Handle& directory;
    os::NameUnit* name;
};

SlotView slotAt(int index) {
    const auto at = static_cast<std::size_t>(index);
    if (at < kSlots) return {slots[at].state, slots[at].directory, slots[at].name};
    SetSlots* const table = setSlots.load();
    const std::size_t i = at - kSlots;
    return {table->states[i], table->directories[i], table->names.get() + i * table->room};
}

// Calls `step` on every slot, the fixed ones and those of a set's table.
template <typename Step>
void forEverySlot(Step step) {
    for (Slot& slot : slots) step(SlotView{slot.state, slot.directory, slot.name});
    ++lookingAtSets;
    if (SetSlots* const table = setSlots.load(); table != nullptr)
        for (std::size_t i = 0; i < table->count; ++i)
            step(SlotView{table->states[i], table->directories[i], table->names.get() + i * table->room});
    --lookingAtSets;
}

// The three random letters of a temporary name, from the system's random
// bytes (a counter and the clock when there are none), and the three that
// check them and `name`.
void fillLetters(std::basic_string_view<os::NameUnit> name, os::NameUnit* into) {
    unsigned char random[kRandomLetters];
    if (!os::randomBytes(random, sizeof random)) {
        static std::atomic<unsigned> counter{0};
        std::uint64_t mix = os::clockAndProcess() ^ (std::uint64_t{counter++} << 32);
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mix >> 56);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
        }
    }
    temporaryLetters(name, random, into);
}

}  // namespace

TemporaryPrefix temporaryPrefixFor(const OutputDirectory& directory, const std::filesystem::path& name) {
    // `.NAME.XXXXXX`: a dot, NAME cut to fit, a dot and six letters, within
    // the units a file name may have.
    constexpr std::size_t kNameRoom = os::kFileNameUnits - 2 - kTemporaryLetters;
    TemporaryPrefix prefix;
    prefix.cutName = name.native();
    if (prefix.cutName.size() > kNameRoom) prefix.cutName.resize(kNameRoom);
    const os::NameText dotted = os::NameText(1, os::NameUnit('.')) + prefix.cutName + os::NameUnit('.');
    prefix.inSlot = os::nameIn(directory, dotted);
    const os::NameText path = os::pathIn(directory, dotted);
    prefix.shown = os::textOf(path);
    prefix.pathUnits = path.size();
    return prefix;
}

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
    table->directories = std::make_unique<os::Handle[]>(count);
    table->names = std::make_unique<os::NameUnit[]>(count * room);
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
        // A handler on another thread is going through the table.
    }
    delete table;
}

const os::NameUnit* temporarySlotName(int slot) { return slotAt(slot).name; }

os::Handle createRegisteredTemporary(int slotIndex, os::Handle directory, const os::NameText& prefix,
                                     const os::NameText& cutName, os::Handle& lock) {
    const SlotView slot = slotAt(slotIndex);
    os::Handle file = os::kNoHandle;
    SystemError error;
    lock = os::kNoHandle;
    bool ending = false;
    {
        const os::HandlersHeldHere held;
        while (creating.test_and_set()) {
            // Another thread is creating a file: a few calls at most.
        }
        ending = stopping.load();
        if (!ending) {
            slot.directory = directory;
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::memcpy(slot.name, prefix.data(), prefix.size() * sizeof(os::NameUnit));
                fillLetters(cutName, slot.name + prefix.size());
                slot.name[prefix.size() + kTemporaryLetters] = os::NameUnit{0};
                file = os::createExclusive(directory, slot.name);
                error = os::lastError();
                if (file != os::kNoHandle) {
                    os::Handle holder = os::kNoHandle;
                    switch (os::lockFresh(file, directory, slot.name, holder)) {
                    case os::FreshLock::Held: lock = holder; break;
                    case os::FreshLock::NoLocks: break;
                    case os::FreshLock::Lost:
                        // Another run took it for a stale one: a fresh name.
                        os::closeFile(file);
                        file = os::kNoHandle;
                        error = os::nameTakenError();
                        break;
                    case os::FreshLock::Failed:
                        // Without a handle to hold the lock (or a call that
                        // tells whether it is still this file's), the file
                        // is removed, and creating fails.
                        error = os::lastError();
                        os::removeName(directory, slot.name, false);
                        os::closeFile(file);
                        file = os::kNoHandle;
                        break;
                    }
                }
                if (file != os::kNoHandle || !os::isNameTaken(error)) break;
            }
            if (file != os::kNoHandle) slot.state.store(Registered);
        }
        creating.clear();
    }
    if (ending) awaitTheEndIfStopping();
    os::setLastError(error);
    return file;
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
    // The thread that ends the process does so shortly; this one has
    // nothing more to do or say.
    if (stopping.load()) os::waitForTheEnd();
}

void removeKnownTemporaries(bool stop) {
    const SystemError saved = os::lastError();
    if (stop) {
        if (stopping.exchange(true)) awaitTheEndIfStopping();
        // The end is this thread's: no handler may run here again and
        // stop it half way (a handler that runs now is left, and its
        // signal restored, when it returns).
        os::holdHandlersForGood();
    }
    while (creating.test()) {}
    forEverySlot([](const SlotView& slot) {
        for (;;) {
            int expected = Registered;
            if (slot.state.compare_exchange_strong(expected, Removing)) {
                // A file open elsewhere (it is being written) is removed on
                // Windows once its last handle is closed, at the latest when
                // the process ends; one given the read-only attribute of
                // the file it replaces is made writable first.
                os::removeName(slot.directory, slot.name, true);
                break;
            }
            if (expected != GivingUp) break;
            // Its owner, on another thread, is moving or removing it.
        }
    });
    // For a run that goes on the slots taken are given back: their names
    // are gone.
    if (!stopping.load()) {
        forEverySlot([](const SlotView& slot) {
            int expected = Removing;
            slot.state.compare_exchange_strong(expected, Claimed);
        });
    }
    os::setLastError(saved);
}

}  // namespace platform::shared
