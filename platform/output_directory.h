// The directory files are written into, opened once (atomic_file.h writes
// every file relative to it), what stands at a name in it as far as
// replacing that name goes, and the removal of the temporary files a
// killed run left there.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/system_error.h"

namespace platform {

struct OpenedDirectory;  // the system's handle of it

// A directory opened once, that files are written into by name. Copies
// share the one handle, which is closed with the last of them.
class OutputDirectory {
public:
    OutputDirectory() = default;  // none: opened() is false

    // Opens the directory at `path`. With `followLastLink` false, a
    // symbolic link as the last step is refused (the directories before it
    // are followed as the system follows them).
    static OutputDirectory open(const std::filesystem::path& path, bool followLastLink);

    bool opened() const { return handle_ != nullptr; }
    SystemError error() const { return error_; }  // why it is not opened
    // Not opened because its last step is a symbolic link, not followed.
    bool refusedLink() const { return refusedLink_; }
    // The path as given: what messages and temporary names show.
    const std::filesystem::path& path() const { return path_; }
    const OpenedDirectory* handle() const { return handle_.get(); }

private:
    std::shared_ptr<const OpenedDirectory> handle_;
    SystemError error_;
    bool refusedLink_ = false;
    std::filesystem::path path_;
};

// What stands at a name, as far as replacing it goes.
enum class NameKind {
    Nothing,      // no such name
    RegularFile,  // a regular file, or a symbolic link to one (or to nothing)
    Directory,
    CharacterDevice,
    BlockDevice,
    Fifo,
    Socket,
    LinkToDirectory,  // a symbolic link to one of these
    LinkToCharacterDevice,
    LinkToBlockDevice,
    LinkToFifo,
    LinkToSocket,
    Other,  // anything else the system has
};

// What stands at `name` in `directory`, its last step not followed (a
// link is told by what it names).
NameKind kindOfName(const OutputDirectory& directory, const std::filesystem::path& name);

// The words for a kind that is not a regular file ("a character device",
// "a symbolic link to a directory"); "" for Nothing and RegularFile.
const char* describeKind(NameKind kind);

// Removes the name `name` of `directory` (a file this run wrote and takes
// back); the error, code 0 when it is gone.
SystemError removeName(const OutputDirectory& directory, const std::filesystem::path& name);

// Removes from `directory` every temporary file of this naming whose lock
// nobody holds: what a run that was killed left. Their names, as removed.
std::vector<std::filesystem::path> removeStaleTemporaries(const OutputDirectory& directory);

}  // namespace platform
