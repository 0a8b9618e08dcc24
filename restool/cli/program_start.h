// What the program sets up before it reads its command line, and how a run
// that something escaped from ends. These are the library's calls for a
// program (restool/program.h): the arguments as UTF-8 on every system,
// the standard streams guarded, a closed pipe taken as a failed write,
// large decoded entries read a large page at a time, and the temporary
// file of a write in progress taken away when the run ends early.
#pragma once

// At the start of main; `argc` and `argv` may be replaced by the UTF-8 ones.
void startProgram(int& argc, char**& argv);

// A run that an exception escaped from: the temporary file of a write in
// progress removed, "restool: out of memory" (for a failed allocation) or
// "restool: WHAT" said; the status (2).
int endEscapedRun(const char* what, bool outOfMemory);
