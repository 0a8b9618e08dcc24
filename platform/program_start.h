// What a program does first of all, before it looks at its arguments or
// writes a byte.
#pragma once

namespace platform {

// Makes `argc` and `argv` the program's arguments in UTF-8, and sets the
// standard streams to pass bytes as they are. On Windows the arguments
// come from the UTF-16 command line (the C runtime's own are in the
// system's code page, which may not hold every name); the three streams
// are set to binary mode (no "\r\n" for "\n", no stop at 0x1A); and the
// console, when there is one, shows UTF-8. The new strings live as long
// as the process. On POSIX nothing changes.
void startProgram(int& argc, char**& argv);

}  // namespace platform
