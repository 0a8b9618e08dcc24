// The end of a run that nothing else caught: an exception thrown where no
// handler waits (while the program's static objects are built, before
// main, or out of a thread) would abort the process with SIGABRT. Instead
// the temporary file of a write in progress is removed, one message is
// printed ("restool: out of memory" for a failed allocation) and the run
// ends with status 2.
#pragma once

// Makes that the process's std::terminate handler.
void installLastResort();
