// Between the POSIX files of the layer: the signals it handles (signals.cpp
// owns every handler), the live input mappings a SIGBUS may come from, and
// the registry of temporary files that the handlers empty.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace platform::posix {

// Every signal the layer handles: the interruptions and SIGBUS.
sigset_t handledSignalSet();

// The handled signals blocked on this thread while it lives, so that no
// handler runs here in the middle of a step it must not interrupt (a
// temporary file created but not yet known, a name given up but not yet
// unlinked). A handler on another thread waits for such a step instead.
class HandledSignalsHeld {
public:
    HandledSignalsHeld();
    ~HandledSignalsHeld();
    HandledSignalsHeld(const HandledSignalsHeld&) = delete;
    HandledSignalsHeld& operator=(const HandledSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// True once the SIGBUS handler is in place (installed on the first call);
// false when the system refused it, and then no input may be mapped.
bool inputFaultsHandled();

// Makes `[begin, begin + size)` a live input mapping, whose faults stop
// the run; false when every place in the fixed table is taken (then it
// must not be used as one). forgetInputMapping ends it.
bool rememberInputMapping(const void* begin, std::size_t size);
void forgetInputMapping(const void* begin);

// True when some byte of `[begin, begin + size)` lies in a live input
// mapping.
bool inLiveInputMapping(const void* begin, std::size_t size);

// Calls the stop set with setUnreadableInputStop, which ends the process;
// returns only when there is none.
void stopOnUnreadableInput();

}  // namespace platform::posix
