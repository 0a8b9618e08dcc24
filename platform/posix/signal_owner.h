// Between the POSIX files of the layer: the signals it handles (signals.cpp
// owns every handler), which os.cpp holds on a thread (HandlersHeldHere),
// and the SIGBUS handler the input mappings need.
#pragma once

#include <signal.h>

namespace platform::posix {

// Every signal the layer handles: the interruptions and SIGBUS.
sigset_t handledSignalSet();

// True once the SIGBUS handler is in place (installed on the first call);
// false when the system refused it, and then no input may be mapped.
bool inputFaultsHandled();

}  // namespace platform::posix
