// Standard output, checked: tables, JSON, extract's lines and entries'
// bytes all go through here, after any progress line is cleared. The
// first write that fails is kept with its reason; nothing more is written
// after it, and it is told once (Reporter::standardOutputFailed), as
// "restool: standard output: cannot write: REASON".
#pragma once

#include <optional>
#include <string>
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

// "cannot write: REASON" the first time this is asked after standard
// output failed; none when it has not failed or that was told already.
std::optional<std::string> standardOutputFailureToTell();

// At the end of a run that wrote to standard output: flushes and closes it.
// False when anything written was not written; a run that wrote nothing
// there cannot fail here.
bool finishStandardOutput();
