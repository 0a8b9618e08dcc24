/*
 * Lists one directory without descending, names sorted by byte value; a symbolic link is not
 * followed, so it lands in neither list, even when it names a regular file.
 */
#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

DirectoryListing listRegularFiles(const std::string& directory) {
    DirectoryListing listing;
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        listing.error.code = errno;
        return listing;
    }
    DIR* stream = fdopendir(descriptor);
    if (stream == nullptr) {
        // Taken before close, which may change errno; the failed fdopendir left the descriptor to
        // be closed here.
        listing.error.code = errno;
        close(descriptor);
        return listing;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* entry = readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) listing.error.code = errno;
            break;
        }
        struct stat status {};
        if (fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since it was read
            // A name that cannot be looked at is never left out unsaid.
            listing.error.code = errno;
            // The listing goes on, so names and an error can come back together; a later error
            // replaces this one.
            continue;
        }
        const std::string name = entry->d_name;
        if (S_ISREG(status.st_mode)) listing.regularFiles.push_back(name);
        if (S_ISDIR(status.st_mode) && name != "." && name != "..") listing.directories.push_back(name);
    }
    closedir(stream);  // closes `descriptor` too
    std::sort(listing.regularFiles.begin(), listing.regularFiles.end());
    std::sort(listing.directories.begin(), listing.directories.end());
    return listing;
}

}  // namespace platform
