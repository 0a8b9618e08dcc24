// Writing a file so that no half-written file ever stands under its name
// (platform/atomic_file.h: a temporary file `.NAME.XXXXXX` beside it, moved
// into place), with the reasons restool gives when that fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "platform/atomic_file.h"
#include "platform/waiting_set.h"

struct WriteOptions {
    bool overwrite = false;  // replace an existing name
    // Read the closed temporary file again and move it into place only when
    // it holds exactly the bytes.
    bool readBack = false;
    // Flush the file to the disk before it is moved into place and its
    // directory after, so that a power cut leaves the old file or the new
    // one, never a name pointing at data that never reached the disk.
    bool durable = false;
    // An existing regular file that is replaced passes its mode, and its
    // owner and group where this user may set them, to the new one.
    bool keepAttributes = false;
    // The set of files written whole that the file is one of: its
    // temporary file waits in a place of the set's, apart from the
    // kMostWaitingWrites of PreparedWrite (platform/waiting_set.h).
    const platform::WaitingSet* set = nullptr;
};

// Places for the temporary files of a set that all wait before the first
// is moved, and the locks of their directories (platform/waiting_set.h).
using WaitingSet = platform::WaitingSet;

struct WriteOutcome {
    bool written = false;  // in place, and nothing went wrong on the way
    bool inPlace = false;  // the name holds the bytes (also when `written` is false)
    std::string reason;    // what went wrong, when not written
    // When not in place: the step that failed, and the system's error there.
    platform::WriteStep step = platform::WriteStep::None;
    platform::SystemError error;
    // When written: what the caller should still tell (the directory could
    // not be flushed, so the new name may not survive a power cut).
    std::string warning;
    // The number of names (hard links) of the regular file that was
    // replaced; 0 when none was.
    std::uintmax_t replacedLinks = 0;
};

// The directory files are written into, opened once (platform/atomic_file.h):
// every file written through it is created, checked, linked and moved
// relative to it, and no part of its path is looked up again.
using OutputDirectory = platform::OutputDirectory;

// Opens the directory `path` for writing into: a symbolic link as its last
// step is refused (extract's -d DIR); `followLastLink` takes it as the
// directory it names (the directory of a file that create or replace
// write, as given). Why it cannot be, in `reason`, when not opened().
OutputDirectory openOutputDirectory(const std::filesystem::path& path, bool followLastLink, std::string& reason);

// Removes the temporary files a killed run left in `directory` (of the
// naming `.NAME.XXXXXX`, whose lock nobody holds); the path of each (the
// directory's path as given and the name), for a note.
std::vector<std::filesystem::path> removeStaleTemporaryFiles(const OutputDirectory& directory);

// Removes the file `name` of `directory`, which this run wrote and takes
// back; why it could not be, else "".
std::string removeWrittenFile(const OutputDirectory& directory, const std::filesystem::path& name);

// The text of the note for a stale temporary file removed.
inline constexpr const char* kStaleTemporaryRemoved = "a temporary file a stopped run left behind; removed";

// Why the name `target` may not be replaced (`create --force`, `replace
// -o OUTPUT --force`): it is neither a regular file nor a symbolic link to
// one, nor missing. Empty when it may.
std::string replacementRefusal(const std::filesystem::path& target);

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options);
// The file `name` (a plain file name) of `directory`.
WriteOutcome writeFileSafely(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                             const WriteOptions& options);

// writeFileSafely in two steps, for files written on worker threads and put
// in place in order: the bytes go to a closed temporary file when it is
// constructed, and moveIntoPlace() (once) moves it and gives the outcome,
// which is what writeFileSafely would have given. Destroyed unmoved, it
// removes its temporary file. At most kMostWaitingWrites of them hold a
// file at once, half the places the platform keeps for temporary files, so
// that writeFileSafely always finds one while they wait; the files of a set
// (WriteOptions::set) wait in the set's places instead, as many as it has.
class PreparedWrite {
public:
    static constexpr int kMostWaitingWrites = 32;

    PreparedWrite(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options);
    // The file `name` (a plain file name) of `directory`.
    PreparedWrite(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                  const WriteOptions& options);
    ~PreparedWrite();
    PreparedWrite(const PreparedWrite&) = delete;
    PreparedWrite& operator=(const PreparedWrite&) = delete;

    // Nothing was written: kMostWaitingWrites others hold a file, or every
    // place for a temporary file was taken. The bytes are to be written
    // later (writeFileSafely).
    bool tooManyAtOnce() const;
    // The temporary file is written and waits for its move; otherwise
    // moveIntoPlace() tells why not, and moves nothing.
    bool readyToMove() const;
    WriteOutcome moveIntoPlace();

private:
    friend WriteOutcome writeFileSafely(const std::filesystem::path&, ByteView, const WriteOptions&);
    friend WriteOutcome writeFileSafely(const OutputDirectory&, const std::filesystem::path&, ByteView,
                                        const WriteOptions&);
    friend WriteOutcome writeFileSafely(const OutputDirectory&, const std::filesystem::path&, ByteView,
                                        const WriteOptions&, const std::function<void()>&);
    enum class Turn { Ahead, Now };  // Now: the writer's own turn, which counts against no limit
    // `directory` none: the directory of `target`, opened for it alone.
    PreparedWrite(const OutputDirectory* directory, const std::filesystem::path& target, ByteView bytes,
                  const WriteOptions& options, Turn turn);

    std::size_t targetLength_;  // bytes of the target's path, for the room of the reason
    bool durable_;
    bool waiting_ = false;                        // holds one of the kMostWaitingWrites places
    std::optional<platform::PreparedFile> file_;  // none when there was no room
};

// writeFileSafely, with `beforeMove` called once the bytes are in the
// temporary file and before it is moved into place: a last check of what
// was read, which may end the run.
WriteOutcome writeFileSafely(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                             const WriteOptions& options, const std::function<void()>& beforeMove);

inline WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, bool overwrite) {
    return writeFileSafely(target, bytes, WriteOptions{overwrite});
}
inline WriteOutcome writeFileSafely(const OutputDirectory& directory, const std::filesystem::path& name, ByteView bytes,
                                    bool overwrite) {
    return writeFileSafely(directory, name, bytes, WriteOptions{overwrite});
}

// A temporary file beside a target, removed when destroyed unless it was
// moved into place, and by a handler that ends the process.
using TemporaryFile = platform::TemporaryFile;

// Removes every temporary file of a write in progress when the process is
// ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ, then ends it as the
// signal would have; also when the process ends on an exception that
// nothing caught. A signal ignored when the process started stays ignored.
void installTemporaryFileCleanup();

// A closed pipe on standard output makes a write fail (EPIPE), told as a
// write that fails, instead of ending the process by SIGPIPE; unless
// SIGPIPE was ignored at start, when it stays so.
void takeBrokenPipesAsWriteFailures();

// Removes every temporary file of a write in progress, on every thread,
// and lets no new one be created: for a process about to end. Safe to call
// from a signal handler.
void removeTemporaryFilesAtExit();

// Removes every temporary file of a write in progress, on every thread, and
// lets the run go on; safe to call from a signal handler. (A write cut short
// by an exception has removed its own as the exception left it.)
void removeTemporaryFileNow();
