// Test harness: running a built program in a scratch directory with its
// output streams captured, or its Windows build under a launcher; scratch
// directories, files and snapshots come from scratch_dir.h and file_tree.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "byte_text.h"
#include "file_tree.h"
#include "scratch_dir.h"

// How a failed comparison shows a node: the content in quotes, or <dir>,
// -> target, <other>.
void PrintTo(const TreeNode& node, std::ostream* out);

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
    int signal = 0;   // the signal that ended the program, 0 when it exited
};

struct RunOptions {
    std::uint64_t addressSpaceLimit = 0;  // bytes; 0 for no limit
    std::uint64_t stackLimit = 0;         // bytes of the main thread's stack; 0 for the default
    // Variables added to the program's environment.
    std::vector<std::pair<std::string, std::string>> environment = {};
    // Fed to the program's standard input through a pipe; /dev/null when
    // absent.
    std::optional<Bytes> standardInput = {};
    // Under the launcher the Windows restool shows '\' between the folders of
    // the paths it prints; the cases compare them as the Linux programs
    // print them, so such a '\' (one that starts no escape, "\\" or
    // "\xHH") comes back as '/'. Set, the output is given as printed.
    bool separatorsAsPrinted = false;
};

// Runs `program` with `arguments` in `workingDirectory` and captures both
// output streams. A program of this build runs as itself, or under the
// launcher (see below).
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDirectory, const RunOptions& options = {});

// The suite runs the programs of this build, or, when the environment sets
// PROGRAM_LAUNCHER (the Windows run: wine64) and WINDOWS_BUILD_DIR, their
// Windows builds under that launcher: <this build>/restool/restool runs as
// <WINDOWS_BUILD_DIR>/restool/restool.exe. Programs from elsewhere
// (/bin/sh) run as themselves either way. A program of this build with no
// .exe beside it is an error, never a silent run of the Linux one.
bool programsRunUnderLauncher();

// The name a program sees as its own (argv[0], which usage lines show):
// the path it was run by, or under wine the .exe's path on drive Z:.
std::string programNameSeenBy(const std::string& program);

// A path that /bin/sh can run as `program`: the program itself, or a script
// beside the scratch directories that runs its .exe under the launcher.
std::string programForShell(const std::string& program);

// The system errors the cases meet, and the text the programs give for
// each: the C library's on Linux (the same "No such file or directory" for
// a missing file and a missing directory on its path), the system's
// message table's for the Windows programs under wine.
enum class SystemError { FileNotFound, PathNotFound };
std::string systemErrorText(SystemError error);

// True in a build with AddressSanitizer, which cannot run under an
// address-space limit.
bool builtWithAddressSanitizer();

// The call counts a run under the fault-injection library wrote to its
// FAULT_INJECT_COUNTS file: one "<kind> <count>" line each.
std::map<std::string, unsigned> readCallCounts(const std::filesystem::path& path);
