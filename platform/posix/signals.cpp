// Every signal handler of the program, and what they may touch.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/interruption.h"
#include "signal_owner.h"
#include "temporary_registry.h"

namespace platform::posix {

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : kInterruptions) sigaddset(&set, signalNumber);
    sigaddset(&set, SIGBUS);
    return set;
}

// --- Interruptions -----------------------------------------------------------

void removeTemporariesAndRaise(int signalNumber) {
    removeKnownTemporaries(true);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    // Delivered, with its default action, once this handler returns.
    raise(signalNumber);
}

// --- Faults of mapped inputs -----------------------------------------------
//
// The live input mappings, [begin, end) each; a slot whose begin is 0 is
// free, 1 being filled. A handler reads them with lock-free atomics only.
constexpr std::uintptr_t kFreeSlot = 0;
constexpr std::uintptr_t kSlotBeingFilled = 1;
struct MappingSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
constexpr std::size_t kMappingSlots = 64;  // inputs mapped at once; restool maps one at a time
MappingSlot mappings[kMappingSlots];

std::atomic<void (*)()> unreadableInputStop{nullptr};

// The SIGBUS disposition found at start was SIG_IGN: a SIGBUS sent by a
// process is ignored as it would have been.
bool busErrorIgnoredAtStart = false;

// A SIGBUS is the fault of a mapped input only when the kernel raised it
// for an address inside a live input mapping (si_code > 0: a signal sent by
// a process carries no address, and its pid and uid lie where si_addr
// would). Anything else ends the process as SIGBUS does.
void onBusError(int signalNumber, siginfo_t* info, void*) {
    const bool fromKernel = info != nullptr && info->si_code > 0;
    if (fromKernel && inLiveInputMapping(info->si_addr, 1)) stopOnUnreadableInput();
    if (!fromKernel && busErrorIgnoredAtStart) return;
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    // Pending until this handler returns; a fault of the code itself comes
    // again at once, now with the default action.
    raise(signalNumber);
}

bool installBusErrorHandler() {
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return false;
    busErrorIgnoredAtStart = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = handledSignals();
    return sigaction(SIGBUS, &action, nullptr) == 0;
}

}  // namespace

sigset_t handledSignalSet() { return handledSignals(); }

HandledSignalsHeld::HandledSignalsHeld() {
    const sigset_t blocked = handledSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

HandledSignalsHeld::~HandledSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool inputFaultsHandled() {
    static const bool installed = installBusErrorHandler();
    return installed;
}

bool rememberInputMapping(const void* begin, std::size_t size) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (MappingSlot& slot : mappings) {
        std::uintptr_t expected = kFreeSlot;
        if (!slot.begin.compare_exchange_strong(expected, kSlotBeingFilled)) continue;
        // The end first: a handler that sees the begin sees a whole range.
        slot.end.store(first + size);
        slot.begin.store(first);
        return true;
    }
    return false;
}

void forgetInputMapping(const void* begin) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (MappingSlot& slot : mappings) {
        std::uintptr_t expected = first;
        if (slot.begin.compare_exchange_strong(expected, kFreeSlot)) return;
    }
}

bool inLiveInputMapping(const void* begin, std::size_t size) {
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    for (const MappingSlot& slot : mappings) {
        const std::uintptr_t mappedBegin = slot.begin.load();
        if (mappedBegin > kSlotBeingFilled && first < slot.end.load() && first + size > mappedBegin) return true;
    }
    return false;
}

void stopOnUnreadableInput() {
    if (void (*const stop)() = unreadableInputStop.load()) stop();
}

}  // namespace platform::posix

namespace platform {

void removeTemporariesOnInterruption() {
    for (const int signalNumber : posix::kInterruptions) {
        struct sigaction current {};
        // A signal ignored from the start (nohup, trap '' SIGNAL) stays so.
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == posix::removeTemporariesAndRaise)
            continue;
        struct sigaction action {};
        action.sa_handler = posix::removeTemporariesAndRaise;
        action.sa_mask = posix::handledSignals();
        sigaction(signalNumber, &action, nullptr);
    }
}

void takeBrokenPipesAsWriteFailures() {
    struct sigaction current {};
    // Ignored from the start, it stays so; otherwise it is ignored from
    // now on, and a write to a pipe that nobody reads fails with EPIPE.
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

namespace {

thread_local sigset_t maskBeforeHold;

}  // namespace

InterruptionsHeld::InterruptionsHeld() {
    const sigset_t blocked = posix::handledSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, &maskBeforeHold);
}

InterruptionsHeld::~InterruptionsHeld() { pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr); }

void removeTemporariesAtExit() { posix::removeKnownTemporaries(true); }

void removeTemporariesNow() { posix::removeKnownTemporaries(false); }

void setUnreadableInputStop(void (*stop)()) { posix::unreadableInputStop.store(stop); }

void writeStandardErrorNow(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(STDERR_FILENO, text, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        text += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

void endProcessNow(int status) { _exit(status); }

}  // namespace platform
