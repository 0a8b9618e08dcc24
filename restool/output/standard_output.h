// Standard output, checked: tables, JSON, extract's lines and entries'
// bytes all go through here, after any progress line is cleared. The
// first write that fails is kept with its reason (restool/program.h);
// nothing more is written after it, and it is told once, as
// "restool: standard output: cannot write: REASON". Standard output closed
// when the program started (startProgram) counts as failed: anything
// written to it fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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
