// Standard output, checked: tables, JSON, extract's lines and entries'
// bytes all go through here, after any progress line is cleared. The
// first write that fails is kept with its reason; nothing more is written
// after it, and it is reported once, as
// "restool: standard output: cannot write: REASON".
#pragma once

#include <string_view>

// At the start of a run: a standard stream that is closed (0, 1 or 2) is
// held open on /dev/null, so that no file the run opens can take its
// number and receive what was meant for it. Standard output closed this
// way still counts as closed: anything written to it fails.
void guardStandardStreams();

// Writes `bytes` as they are: escaped text for people, or an entry's data.
// False when standard output has failed, now or before.
bool writeStandardOutput(std::string_view bytes);

// Pushes what is buffered to the file; false when standard output has
// failed, now or before.
bool flushStandardOutput();

// Reports a failure of standard output unless it has been reported;
// false when standard output has failed.
bool reportStandardOutput();

// At the end of a run that wrote to standard output: flushes and closes it
// and reports a failure. False when anything written was not written; a
// run that wrote nothing there cannot fail here.
bool finishStandardOutput();
