// Writing a file so that no half-written file ever stands under its name
// (platform/atomic_file.h: a temporary file `.NAME.XXXXXX` beside it, moved
// into place), with the reasons restool gives when that fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "byte_buffer.h"
#include "platform/atomic_file.h"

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
};

struct WriteOutcome {
    bool written = false;  // in place, and nothing went wrong on the way
    bool inPlace = false;  // the name holds the bytes (also when `written` is false)
    std::string reason;    // what went wrong, when not written
    // When written: what the caller should still tell (the directory could
    // not be flushed, so the new name may not survive a power cut).
    std::string warning;
    // The number of names (hard links) of the regular file that was
    // replaced; 0 when none was.
    std::uintmax_t replacedLinks = 0;
};

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options);

// writeFileSafely in two steps, for files written on worker threads and put
// in place in order: the bytes go to a closed temporary file when it is
// constructed, and moveIntoPlace() (once) moves it and gives the outcome,
// which is what writeFileSafely would have given. Destroyed unmoved, it
// removes its temporary file.
class PreparedWrite {
public:
    PreparedWrite(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options);

    // Every place for a temporary file was taken: nothing was written, and
    // the bytes are to be written later (writeFileSafely).
    bool tooManyAtOnce() const { return file_.stopped().failed == platform::WriteStep::TooManyAtOnce; }
    WriteOutcome moveIntoPlace();

private:
    std::size_t targetLength_;  // bytes of the target's path, for the room of the reason
    bool durable_;
    platform::PreparedFile file_;
};

inline WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, bool overwrite) {
    return writeFileSafely(target, bytes, WriteOptions{overwrite});
}

// A temporary file beside a target, removed when destroyed unless it was
// moved into place, and by a handler that ends the process.
using TemporaryFile = platform::TemporaryFile;

// Removes every temporary file of a write in progress when the process is
// ended by SIGINT, SIGTERM, SIGHUP or SIGXFSZ, then ends it as the signal
// would have; also when the process ends on an exception that nothing
// caught. A signal ignored when the process started stays ignored.
void installTemporaryFileCleanup();

// Removes every temporary file of a write in progress, on every thread,
// and lets no new one be created: for a process about to end. Safe to call
// from a signal handler.
void removeTemporaryFilesAtExit();

// Removes every temporary file of a write in progress, on every thread, and
// lets the run go on; safe to call from a signal handler. (A write cut short
// by an exception has removed its own as the exception left it.)
void removeTemporaryFileNow();
