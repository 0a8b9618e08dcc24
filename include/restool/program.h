// What a program built on the library asks of the system it runs on: its
// start (the arguments in UTF-8, the standard streams), standard output
// written and closed with the text of a failure, what standard error is, the
// paths it shows and the file arguments it is given, the default number of
// worker threads, and the steps of a run that ends early. For a program's
// main, its command line and its last resort, never for a library that is a
// part of another program: these calls set what holds for the whole process,
// and endProcessNow ends it. (That a mapped input which can no longer be
// read ends the process is endProcessOnUnreadableInput, container.h.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "restool/export.h"

namespace restool {

// The start, first of all in main, before the arguments are looked at or a
// byte is written: `argc` and `argv` become the program's arguments in
// UTF-8 (on Windows taken from the UTF-16 command line, as the C runtime's
// own, in the system's code page, may not hold every name; the new strings
// live as long as the process; elsewhere they stay as they are); the
// standard streams pass bytes as they are (on Windows binary mode: no
// "\r\n" for "\n", no stop at 0x1A; the console shows UTF-8); and a
// standard stream that is closed is held open on the null device, so that
// no file opened later takes its number and receives what was meant for it.
// Standard output held so still counts as closed: every write to it fails.
RESTOOL_API void startProgram(int& argc, char**& argv);

// A write to a pipe that nobody reads any more fails (and is told like any
// failed write) instead of ending the process with SIGPIPE; where SIGPIPE
// was ignored at the start it stays so. Nothing where there is no SIGPIPE.
RESTOOL_API void takeBrokenPipesAsWriteFailures();

// Buffers of entries' decoded bytes of a large page (2 MiB) and more taken
// from memory that the system backs with large pages where it does when
// asked (Linux): faulted in and read back a large page at a time. Before any
// thread decodes an entry.
RESTOOL_API void takeLargeBuffersFromLargePages();

// The worker threads a call uses when none are asked for (the `jobs` of the
// options): one per core the process may run on, at least one.
RESTOOL_API unsigned defaultJobCount();

// Standard output, through the C library's stdout (so that it stays in
// order with what the program prints there itself). The first write that
// fails is kept: nothing more is written after it, and
// standardOutputFailure gives its text. A write of bytes that cannot be
// read (they lie in a mapped input that was shortened meanwhile) ends the
// process as endProcessOnUnreadableInput says.
// Writes `bytes` as they are; false when standard output has failed, now or
// before. Nothing written is no write.
RESTOOL_API bool writeToStandardOutput(std::string_view bytes);
// Pushes what is buffered to the file; false when standard output has
// failed, now or before.
RESTOOL_API bool flushStandardOutputNow();
// False when a write would fail at once: one failed, or standard output
// was closed when the program started.
RESTOOL_API bool standardOutputWritable();
// At the end of the run: flushed and closed (a file system may report a
// failed write only at the close; the stdio stream stays, empty, for the
// exit). False when anything written was not written; a run that wrote
// nothing cannot fail here.
RESTOOL_API bool closeStandardOutputAtEnd();
// "cannot write: REASON" when standard output has failed; empty when not.
RESTOOL_API std::string standardOutputFailure();

// True when standard error is a terminal.
RESTOOL_API bool standardErrorIsTerminal();
// The columns of the terminal on standard error; 0 when unknown.
RESTOOL_API std::size_t standardErrorColumns();

// Paths as this system shows them: true when `c` separates folders ('/' on
// POSIX; '/' and '\' on Windows); the separator shown between a path's
// parts ('/' on POSIX, '\' on Windows).
RESTOOL_API bool separatesFolders(char c);
RESTOOL_API char shownSeparator();

// A file argument as this system's users type it: on POSIX the shell has
// expanded '*' and '?' already, so it is the one path `argument`; on
// Windows, where no shell does it, a '*' or '?' in its last part is matched
// against the regular files of its folder, in any letter case: the paths of
// those that match, in name order, or `argument` itself when none does.
// Only for file arguments: entry names and patterns are a Selection's.
RESTOOL_API std::vector<std::string> filesMatchingArgument(const std::string& argument);

// For a run that ends early (an exception that escaped, a terminate
// handler), all three safe when memory has run out and in a signal handler:
// every temporary file of a write in progress, on every thread, removed
// (the run may go on); `size` bytes of `text` written to standard error,
// unbuffered; and the process ended at once with `status`: no destructors,
// no atexit handlers, no stdio flush. endProcessNow never returns.
RESTOOL_API void removeTemporaryFilesNow();
RESTOOL_API void writeStandardErrorNow(const char* text, std::size_t size);
RESTOOL_API void endProcessNow(int status);

}  // namespace restool
