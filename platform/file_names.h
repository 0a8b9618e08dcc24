// Entry names that this system cannot hold as plain files, whatever the
// directory. On Windows some names are devices in every directory (CON,
// NUL, COM1, ...), and some cannot be stored as given (a trailing dot or
// space is dropped, some characters are reserved): a container's entry of
// such a name must not be written, or it would go into a device or under
// another name. On POSIX every plain name can be held.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when `name` cannot be a plain file on this system (always false on
// POSIX).
bool nameThisSystemCannotHold(std::string_view name);

// `name` as this system's file names compare: as it is on POSIX; on
// Windows in upper case (its file systems ignore letter case, so "a.txt"
// and "A.TXT" are one file there).
std::string nameAsThisSystemCompares(std::string_view name);

// The Windows rule, on every system: CON, PRN, AUX, NUL, COM1 to COM9 and
// LPT1 to LPT9 in any letter case, alone or with any extension (and with
// spaces before the dot); names ending in a dot or a space; names holding
// one of <>:"/\|?* or a byte 0x00 to 0x1F. The empty name is left to
// the callers' own check of plain names.
bool windowsCannotHoldName(std::string_view name);

}  // namespace platform
