// The operating system's primitives, as the shared algorithms of the layer
// (the registry of temporary files, writing a file atomically, removing
// stale temporaries, the input mappings and the interruption handlers) use
// them: one file of calls per system implements them (posix/os.cpp,
// windows/os.cpp), the algorithms are written once over them. Private to
// platform/: nothing outside it includes this.
//
// A failed primitive leaves the system's number for why as the last error
// (lastError): errno on POSIX, the Windows error code on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <limits.h>
#include <signal.h>
#endif

#include "platform/file_identity.h"
#include "platform/output_directory.h"
#include "platform/system_error.h"

namespace platform::os {

// An open file, directory or lock: a descriptor on POSIX, a HANDLE on
// Windows; kNoHandle for none (INVALID_HANDLE_VALUE is -1 too).
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

// The unit of a name as the system takes it, and a name of such units.
#if defined(_WIN32)
using NameUnit = wchar_t;
#else
using NameUnit = char;
#endif
using NameText = std::basic_string<NameUnit>;

// --- Errors ------------------------------------------------------------------

SystemError lastError();
void setLastError(SystemError error);
// The number a name that exists already gives a creation or a move.
bool isNameTaken(SystemError error);
SystemError nameTakenError();
// The number of a name that is no longer there.
SystemError nameGoneError();
// The number a write gives whose source bytes cannot be read (a page of a
// mapped input that is gone).
bool isUnreadableSource(SystemError error);

// --- Names in a directory ------------------------------------------------------
//
// Every call below that takes a directory and a name works relative to the
// directory opened once: on POSIX the name relative to its descriptor; on
// Windows the path under the directory, which is held open so that it
// cannot move (the directory handle is then not used by the call).

// The most units a file name may have; the room, in units and with its
// NUL, of a temporary path, and of a temporary name as a slot of the
// registry holds it (nameIn of it: on Windows the path).
#if defined(_WIN32)
constexpr std::size_t kFileNameUnits = 255;
constexpr std::size_t kTemporaryPathRoom = 4096;
constexpr std::size_t kTemporaryNameRoom = kTemporaryPathRoom;
#else
constexpr std::size_t kFileNameUnits = NAME_MAX;
constexpr std::size_t kTemporaryPathRoom = PATH_MAX;
constexpr std::size_t kTemporaryNameRoom = NAME_MAX + 1;
#endif

Handle directoryHandle(const OutputDirectory& directory);
// `name` (a plain file name) of `directory`, as the calls below take it.
NameText nameIn(const OutputDirectory& directory, const std::filesystem::path& name);
// The same of a name in the system's units.
NameText nameIn(const OutputDirectory& directory, const NameText& name);
// The directory's path as given joined with `name`, in the system's units:
// what messages show of the file (on Windows, nameIn itself).
NameText pathIn(const OutputDirectory& directory, const NameText& name);
// `text` in UTF-8, as messages show a path.
std::string textOf(const NameText& text);

// What stands at the name, its last step not followed (a link is told by
// what it names).
NameKind kindAt(Handle directory, const NameUnit* name);

// What is known of a name, read without following a link.
struct NameFacts {
    bool exists = false;
    bool regularFile = false;      // a regular file itself, not a link, a directory or a device
    std::uint32_t attributes = 0;  // the mode on POSIX, the file attributes on Windows
    std::uint32_t owner = 0;       // POSIX only
    std::uint32_t group = 0;       // POSIX only
    std::uintmax_t links = 0;      // POSIX only: its names (hard links)
};
NameFacts factsOf(Handle directory, const NameUnit* name);
// The regular file of `facts` is about to be replaced: its number of names.
// On Windows, where a file that is mapped cannot be replaced, this process's
// input mappings of it are detached from it first.
std::uintmax_t takeOverReplaced(Handle directory, const NameUnit* name, const NameFacts& facts);
// The replaced file's owner, access and attributes passed to the open file
// `file`, where this user may.
bool passAttributes(Handle file, Handle directory, const NameUnit* replaced, const NameFacts& facts);

// --- Files -------------------------------------------------------------------

// A fresh file created at the name for writing (and reading), never opening
// anything that exists, a link neither; kNoHandle when it cannot be.
Handle createExclusive(Handle directory, const NameUnit* name);

// The lock of a file just created as `name`, open as `file`, taken on a
// second handle so that closing the written one leaves it held.
enum class FreshLock {
    Held,     // `holder` holds it
    NoLocks,  // the file system has none: no lock, the file is kept
    Lost,     // another run took the name for a stale one: try another
    Failed,   // no handle to hold it (the last error says why)
};
FreshLock lockFresh(Handle file, Handle directory, const NameUnit* name, Handle& holder);

// Writes from `bytes` at the file's position: how many were written, -1
// when the write failed.
std::ptrdiff_t writeSome(Handle file, const std::uint8_t* bytes, std::size_t size);
// Reads into `into` at `offset` of a regular file, or from the position of
// anything else when `offset` is negative: how many were read, 0 at the end
// (a pipe whose writer is gone too), -1 when the read failed.
std::ptrdiff_t readSome(Handle file, std::uint8_t* into, std::size_t size, std::int64_t offset);
bool syncFile(Handle file);
bool closeFile(Handle file);
// Closes a handle on every way out of the scope that opened it.
class OwnedHandle {
public:
    explicit OwnedHandle(Handle handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != kNoHandle) closeFile(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

private:
    Handle handle_;
};

// The file at the name opened to be read, a link not followed.
Handle openToRead(Handle directory, const NameUnit* name);

// Moves the closed file `from` to `to`, both in the directory, unless `to`
// exists. `durable`: the move is on the disk when it returns, where the
// system does so itself.
enum class Move {
    Moved,      // at `to`; `leftOver` (code 0: none) says why the name `from` could not be removed
    NameTaken,  // `to` exists
    Failed,     // the last error says why
};
Move moveUnlessTaken(Handle directory, const NameUnit* from, const NameUnit* to, bool durable, SystemError& leftOver);
// Moves it over whatever `to` is, replacing the name itself; false with the
// last error set when it cannot.
bool moveOver(Handle directory, const NameUnit* from, const NameUnit* to, bool durable);
// Removes the name; `evenReadOnly`: a file with Windows' read-only
// attribute too. Safe in a signal handler.
bool removeName(Handle directory, const NameUnit* name, bool evenReadOnly);
// Flushes the names of the directory to the disk; true where the system
// keeps them in order by itself.
bool syncDirectory(Handle directory);
bool syncDirectory(const std::filesystem::path& directory);
std::optional<FileIdentity> identityOfDirectory(Handle directory);

// --- Removing what a killed run left ---------------------------------------------

// The lock of the directory, shared, while another run's stale temporary
// files are removed from it; kNoHandle with `refused` set when a run holds
// it (its set's files wait there), kNoHandle alone when the system locks no
// directory. Given back with dropDirectoryLock.
Handle takeSharedDirectoryLock(Handle directory, bool& refused);
void dropDirectoryLock(Handle lock);
// The names in the directory that may be temporary files (on Windows plain
// files only; POSIX tells a regular file once it is opened).
std::vector<NameText> namesIn(const OutputDirectory& directory);
// Removes the temporary file at the name when it is a regular file whose
// lock nobody holds; true when it is gone.
bool removeIfUnlocked(Handle directory, const NameUnit* name);

// --- Randomness --------------------------------------------------------------------

// `size` random bytes from the system; false when it has none to give.
bool randomBytes(unsigned char* into, std::size_t size);
// The clock and the process's number, mixed, for when it has none.
std::uint64_t clockAndProcess();

// --- Interruptions -----------------------------------------------------------------

// While one lives, no handler of the layer runs on this thread in the
// middle of a step it must not interrupt (a temporary file created but not
// yet known, a name given up but not yet removed); a handler on another
// thread waits for such a step instead. On Windows the console handler
// always runs on a thread of its own: nothing is held.
class HandlersHeldHere {
public:
    HandlersHeldHere();
    ~HandlersHeldHere();
    HandlersHeldHere(const HandlersHeldHere&) = delete;
    HandlersHeldHere& operator=(const HandlersHeldHere&) = delete;

private:
#if !defined(_WIN32)
    sigset_t previous_;
#endif
};

// The handlers are held on this thread from now on, for good: the end of the
// process is this thread's.
void holdHandlersForGood();
// Waits for the end another thread makes of the process; never returns.
[[noreturn]] void waitForTheEnd();

// --- Streams -----------------------------------------------------------------------

Handle standardError();
// 64-bit positions of a stdio stream, and the most one may be.
extern const std::uint64_t kMostStreamOffset;
std::int64_t tellStream(std::FILE* stream);
int seekStream(std::FILE* stream, std::int64_t offset, int whence);

}  // namespace platform::os
