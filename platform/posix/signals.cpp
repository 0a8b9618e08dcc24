// Every signal handler of the program, and what they may touch.
#include <signal.h>
#include <unistd.h>

#include <optional>

#include "platform/interruption.h"
#include "platform/shared/input_mappings.h"
#include "platform/shared/os.h"
#include "platform/shared/temporary_registry.h"
#include "signal_owner.h"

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

// The signal's default action restored and the signal raised: it is
// delivered, with that action, once the handler that calls this returns.
void raiseWithDefaultAction(int signalNumber) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    raise(signalNumber);
}

// --- Interruptions -----------------------------------------------------------

void removeTemporariesAndRaise(int signalNumber) {
    shared::removeKnownTemporaries(true);
    raiseWithDefaultAction(signalNumber);
}

// --- Faults of mapped inputs -----------------------------------------------

// The SIGBUS disposition found at start was SIG_IGN: a SIGBUS sent by a
// process is ignored as it would have been.
bool busErrorIgnoredAtStart = false;

// A SIGBUS is the fault of a mapped input only when the kernel raised it
// for an address inside a live input mapping (si_code > 0: a signal sent by
// a process carries no address, and its pid and uid lie where si_addr
// would). Anything else ends the process as SIGBUS does.
void onBusError(int signalNumber, siginfo_t* info, void*) {
    const bool fromKernel = info != nullptr && info->si_code > 0;
    if (fromKernel && shared::inLiveInputMapping(info->si_addr, 1)) shared::stopOnUnreadableInput();
    if (!fromKernel && busErrorIgnoredAtStart) return;
    // A fault of the code itself comes again at once, now with the default
    // action.
    raiseWithDefaultAction(signalNumber);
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

bool inputFaultsHandled() {
    static const bool installed = installBusErrorHandler();
    return installed;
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

// The hold of an InterruptionsHeld on its thread.
thread_local std::optional<os::HandlersHeldHere> interruptionsHeld;

}  // namespace

InterruptionsHeld::InterruptionsHeld() { interruptionsHeld.emplace(); }

InterruptionsHeld::~InterruptionsHeld() { interruptionsHeld.reset(); }

void endProcessNow(int status) { _exit(status); }

}  // namespace platform
