// Between the POSIX files of the layer: the descriptor behind an
// OutputDirectory (output_directory.cpp opens it, the primitives of os.cpp
// work relative to it).
#pragma once

#include <unistd.h>

#include "platform/output_directory.h"

namespace platform {

struct OpenedDirectory {
    int fd = -1;
    explicit OpenedDirectory(int descriptor) : fd(descriptor) {}
    ~OpenedDirectory() { close(fd); }
    OpenedDirectory(const OpenedDirectory&) = delete;
    OpenedDirectory& operator=(const OpenedDirectory&) = delete;
};

namespace posix {

inline int descriptorOf(const OutputDirectory& directory) { return directory.handle()->fd; }

// What stands at `name` in `directory` (a descriptor), its last step not
// followed.
NameKind kindAt(int directory, const char* name);

// The directory itself, opened again through its descriptor to be read or
// flushed (the descriptor kept may be one that allows neither).
int openToRead(int directory);

}  // namespace posix

}  // namespace platform
