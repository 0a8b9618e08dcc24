// The program's signal handlers, all of them: the removal of every
// temporary file (atomic_file.h) when an interruption ends the process, and
// the stop of a run whose mapped input cannot be read (whole_file.h). What
// runs in a handler is async-signal-safe: fixed storage and lock-free
// atomics, no allocation, no lock.
#pragma once

#include <cstddef>

namespace platform {

// Removes every temporary file of a write in progress when the process is
// interrupted or terminated (SIGINT, SIGTERM, SIGHUP, SIGQUIT, or SIGXFSZ
// at the file-size limit), then ends it as the signal would have. A signal
// ignored when the process started stays ignored.
void removeTemporariesOnInterruption();

// A write to a pipe that nobody reads any more fails (EPIPE) instead of
// ending the process with SIGPIPE, so that it is told like any failed
// write and the temporary files go as the run ends; where SIGPIPE was
// ignored at start it stays so. Nothing on systems without SIGPIPE.
void takeBrokenPipesAsWriteFailures();

// While one lives, the interruptions that removeTemporariesOnInterruption
// handles are held: one that comes meanwhile ends the process only once
// it is destroyed (a POSIX signal stays pending on this thread; the
// Windows console handler waits). For steps that, once begun, must all be
// done; not nested.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

// Removes every temporary file of a write in progress, on every thread,
// and lets no new one be created: for a process about to end. Safe to call
// from a signal handler. Only the first call returns: one on another thread
// afterwards (a second fault, a signal) waits for the end the first makes.
void removeTemporariesAtExit();

// Removes every temporary file of a write in progress, on every thread, and
// lets the run go on; safe to call from a signal handler.
void removeTemporariesNow();

// What is called when a live mapping of an input cannot be read where it is
// touched, or a write of its bytes cannot read them: the file was shortened
// after it was mapped, or its device failed. It must end the process, with
// async-signal-safe calls only. Without one such a fault ends the process
// as SIGBUS does. A fault anywhere else (a bug, another mapping, a SIGBUS
// sent) is never taken for it.
void setUnreadableInputStop(void (*stop)());

// Writes `size` bytes to standard error, unbuffered; safe in a signal
// handler and when memory has run out.
void writeStandardErrorNow(const char* text, std::size_t size);

// Ends the process at once with `status`: no destructors, no atexit
// handlers, no stdio flush. Safe in a signal handler.
[[noreturn]] void endProcessNow(int status);

}  // namespace platform
