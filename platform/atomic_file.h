// Writing a file so that no half-written file ever stands under its name:
// the bytes go to a fresh temporary file `.NAME.XXXXXX` in the same
// directory (created exclusively, so no link is followed), which is closed
// and then moved into place. Without replacing, an existing name (a
// symbolic link too) is left alone; with it, the move replaces the name
// itself and never follows a link there, and only a regular file (or a
// symbolic link to one) is replaced. Every step works relative to the
// directory opened once (OutputDirectory): no part of the path is looked
// up again, so a directory swapped for a link meanwhile changes nothing.
// Every temporary file that exists is known to the interruption handlers
// (interruption.h), which remove them all before the process ends, and
// holds an advisory lock for its life, by which a later run tells the
// temporary files of a run that was killed (removeStaleTemporaries); a
// file of a set written whole waits under its set's lock instead
// (waiting_set.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/output_directory.h"
#include "platform/system_error.h"

namespace platform {

class WaitingSet;

struct AtomicWriteOptions {
    bool replace = false;  // replace an existing name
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
    // The set the file is one of, which gives its temporary file a place
    // (and, where it locks the directory, its lock) while it waits; none
    // for a file written by itself.
    const WaitingSet* set = nullptr;
};

// Where a write stopped.
enum class WriteStep {
    None,              // nothing failed
    OpenDirectory,     // the target's directory cannot be opened
    NameTaken,         // the name exists and is not to be replaced
    NotAFile,          // the name to be replaced is not a regular file (`kind`)
    PathTooLong,       // no temporary name fits beside the target
    TooManyAtOnce,     // every place for a temporary file is taken
    CreateTemporary,   // the temporary file cannot be created
    Write,             // writing, flushing or closing it failed
    SetAttributes,     // the replaced file's mode cannot be passed on
    ReadBack,          // it does not read back as written
    MoveUnlessTaken,   // it cannot be moved to a free name
    MoveOverExisting,  // it cannot replace the name
};

struct AtomicWrite {
    WriteStep failed = WriteStep::None;
    SystemError error;                  // of the step that failed, where a call failed
    NameKind kind = NameKind::Nothing;  // what stands at the name, for NotAFile
    bool inPlace = false;               // the name holds the bytes
    // In place, but the temporary name could not be removed after it was
    // linked there: its path, and why.
    std::string leftOverTemporary;
    SystemError leftOverError;
    // In place, but the directory could not be flushed after the move (a
    // durable write only): why.
    SystemError directoryNotFlushed;
    // The number of names (hard links) of the regular file that was
    // replaced; 0 when none was.
    std::uintmax_t replacedLinks = 0;
};

// A temporary file beside `target`, open for writing: created when
// constructed, unless `failure()` says why not, and removed when destroyed
// unless it was moved into place. An interruption handler that ends the
// process removes it as well, whatever thread it runs on. It holds its
// advisory lock from its creation until its name is given up, or until it
// is written when it is one of a set that locks its directory.
class TemporaryFile {
public:
    // Beside `target`, in its directory opened for this file alone.
    explicit TemporaryFile(const std::filesystem::path& target);
    // Beside the file `name` of `directory`; in a place of `set`, when given.
    TemporaryFile(const OutputDirectory& directory, const std::filesystem::path& name, const WaitingSet* set = nullptr);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return failure_ == WriteStep::None; }
    // PathTooLong, TooManyAtOnce or CreateTemporary (with `error()`) when
    // it was not created.
    WriteStep failure() const { return failure_; }
    SystemError error() const { return error_; }
    const char* path() const;  // "" when not created or given up

private:
    friend struct TemporaryFileAccess;  // the registry's side (shared/atomic_file.cpp)

    void create(const std::filesystem::path& name, const WaitingSet* set);

    OutputDirectory directory_;
    std::string path_;           // its directory as given and its name, for messages
    int slot_ = -1;              // in the registry of temporary files; -1 when none is held
    std::intptr_t handle_ = -1;  // the open file; -1 once closed, or when not created
    std::intptr_t lock_ = -1;    // what holds its lock; -1 when none
    WriteStep failure_ = WriteStep::None;
    SystemError error_;
};

// A file written atomically, in two steps, so that a writer may fill
// several files at once and put them in place in an order of its own.
// Constructing it does everything up to the move: the check of an existing
// name, the bytes written to a fresh temporary file, attributes, flush,
// close and reading back. moveIntoPlace() then does the move and gives its
// outcome; the replaced file is the one that stood at `target` when it was
// constructed. Once the file is in place nothing is allocated, so that
// memory running out then cannot make a file in place look unwritten; a
// std::bad_alloc before that leaves the directory as it was. Destroyed
// without a move, it removes its temporary file.
class PreparedFile {
public:
    PreparedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                 const AtomicWriteOptions& options);
    // The file `name` (a plain file name) of `directory`.
    PreparedFile(const OutputDirectory& directory, const std::filesystem::path& name,
                 std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options);
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;

    // Where preparing stopped (failed and error set); None when the file
    // waits for its move.
    const AtomicWrite& stopped() const { return stopped_; }
    // Once only, and only when nothing stopped.
    AtomicWrite moveIntoPlace();

private:
    void prepare(std::span<const std::uint8_t> bytes);

    OutputDirectory directory_;
    std::filesystem::path name_;  // in directory_
    AtomicWriteOptions options_;
    std::optional<TemporaryFile> temporary_;  // none when stopped before it was made
    AtomicWrite stopped_;
    bool replacesFile_ = false;         // a regular file stood at the target
    std::uintmax_t replacedLinks_ = 0;  // its names (hard links)
};

}  // namespace platform
