// Between the Windows files of the layer: the handle behind an
// OutputDirectory (output_directory.cpp opens it; the primitives of os.cpp
// work by paths under it while it is held).
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/output_directory.h"

namespace platform {

// The directory's handle, opened without FILE_SHARE_DELETE: while it is
// held the directory cannot be renamed, removed or replaced by a link, so
// every path under it names a file of this very directory. (Creating,
// linking and moving files relative to a directory handle are native
// calls only, which the programs do not use.)
struct OpenedDirectory {
    HANDLE handle;
    explicit OpenedDirectory(HANDLE opened) : handle(opened) {}
    ~OpenedDirectory() { CloseHandle(handle); }
    OpenedDirectory(const OpenedDirectory&) = delete;
    OpenedDirectory& operator=(const OpenedDirectory&) = delete;
};

namespace windows {

// A file of the directory, as a path under it: Windows creates and moves
// files by path (the handle of the directory, held open below, keeps the
// directory itself in its place).
inline std::wstring pathIn(const OutputDirectory& directory, const std::filesystem::path& name) {
    return (directory.path().empty() ? std::filesystem::path(".") / name : directory.path() / name).wstring();
}

// What stands at `path`, its last step not followed.
NameKind kindAt(const std::wstring& path);

}  // namespace windows

}  // namespace platform
