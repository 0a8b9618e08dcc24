#include "platform/program_start.h"

// <windows.h> before <shellapi.h>, which needs its declarations: a block
// of its own, which the layout keeps in its place.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/interruption.h"
#include "wide_text.h"

namespace platform {

void startProgram(int& argc, char**& argv) {
    for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    // Names in UTF-8 show as themselves on the console; without one (a
    // pipe, a file) the bytes pass unchanged anyway.
    SetConsoleOutputCP(CP_UTF8);
    // Ctrl-C, Ctrl-Break and the console's closing end every run the same
    // way from the start: a message, the temporary files removed, a status
    // that is not 0.
    removeTemporariesOnInterruption();

    int count = 0;
    wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return;  // the C runtime's arguments then
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(windows::narrowed(wide[i]));
    LocalFree(wide);
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

}  // namespace platform
