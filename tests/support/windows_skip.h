// A case that cannot run against Windows says so as the first line of its
// body, with the reason:
//
//     SKIP_ON_WINDOWS("signals and FIFOs are POSIX");
//
// It is then skipped, the reason shown, in a test program built for Windows
// and in the end-to-end suite when it runs the Windows programs under the
// launcher (programsRunUnderLauncher, program_run.h); everywhere else it
// runs as it stands.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#include "program_run.h"
#define SKIP_ON_WINDOWS(reason)        \
    if (!programsRunUnderLauncher()) { \
    } else                             \
        GTEST_SKIP() << "not on Windows: " << (reason)
#endif

// The reasons several cases share.
namespace windows_skip {
inline constexpr const char kPreloadsTheInterposer[] =
    "the fault-injection interposer is an ELF library preloaded with LD_PRELOAD, which a Windows program "
    "does not load";
inline constexpr const char kPosixSignalsAndFiles[] =
    "signals (SIGPIPE, SIGQUIT, SIGBUS), FIFOs, device nodes and flock(2) locks taken by the test are POSIX; "
    "the Windows side's lock and removal of stale temporary files are checked by the cases that run";
inline constexpr const char kPosixLimits[] =
    "address-space and stack limits, the file-size limit with SIGXFSZ and the umask are POSIX process limits "
    "and modes a Windows program does not have";
inline constexpr const char kSymbolicLinks[] =
    "wine shows a Unix symbolic link to a Windows program as the file it points to (no reparse point), so no "
    "program can see the link there";
inline constexpr const char kNamesWindowsDoesNotHold[] =
    "a Windows file system does not hold these names as they are (control characters, bytes that are not "
    "UTF-8, names differing only in letter case, a backslash); the Windows rule for names has cases of its own";
}  // namespace windows_skip
