// What the library asks of the file system by path, outside an output
// directory opened once (output_directory.h): what stands at a name, the
// folders of a path made, a name removed, moved or linked, a path made
// absolute or resolved, a regular file's mode and times carried over.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace platform {

// Why a call by path failed: the system's number (system_error.h), and the
// words for it, which are describe's on POSIX; on Windows the C runtime's
// where the standard library took an errno from it ("Not a directory"),
// as the messages have always said.
struct PathFailure {
    SystemError error;  // 0: no failure
    std::string words;
    explicit operator bool() const { return error.code != 0; }
};

// What stands at a name, the last link not followed.
enum class Standing {
    Nothing,  // no file of that name
    RegularFile,
    SymbolicLink,
    Directory,
    Other,    // a device, a FIFO, a socket
    Unknown,  // it cannot be told: `failure` says why
};
Standing standingAt(const std::filesystem::path& path, PathFailure& failure);
Standing standingAt(const std::filesystem::path& path);
// True when something stands at `path` (a link counts, whatever it points
// to); false too when it cannot be told.
bool somethingAt(const std::filesystem::path& path);

// True when `path`, links followed, is a regular file; false when it is
// not, is not there, or cannot be looked at.
bool isRegularFile(const std::filesystem::path& path);
// True when `path`, links followed, names something; false when it does
// not or cannot be looked at.
bool existsFollowingLinks(const std::filesystem::path& path);

// The permission bits of the regular file at `path` (links followed), as
// the POSIX mode's lowest twelve; none when it is not a regular file or
// cannot be looked at. On Windows a read-only file has no write bits.
std::optional<unsigned> regularFileMode(const std::filesystem::path& path);
// True when `mode` lets its owner write.
bool ownerMayWrite(unsigned mode);
// Gives `to` the permission bits and the time of last change of `from`, as
// far as the system lets it (failures are passed over: the bytes are what
// count).
void copyModeAndTime(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `directory` and every missing folder above it; {} when they are
// there after.
PathFailure createDirectories(const std::filesystem::path& directory);
// Removes the folder `directory` when it is empty; whatever else is left.
void removeIfEmptyFolder(const std::filesystem::path& directory);
// Removes the name `path` (a file, a link, an empty folder); {} when it is
// gone or was not there.
PathFailure removePath(const std::filesystem::path& path);
// Moves `from` to `to`, over a file that stands there.
PathFailure renamePath(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes `linked` a second name of the file `existing`.
PathFailure hardLink(const std::filesystem::path& existing, const std::filesystem::path& linked);

// `path` made absolute against the current directory; none when the
// current directory cannot be had.
std::optional<std::filesystem::path> absolutePath(const std::filesystem::path& path);
// `path` with every link resolved; none when it cannot be.
std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& path);
// True when `a` and `b` both name one existing file (links followed).
bool sameExistingFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
