// The output directory opened once, what stands at a name in it, and the
// removal of the temporary files a killed run left there.
#include "output_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/shared/temporary_names.h"

namespace platform {

namespace {

SystemError lastError() { return SystemError{errno}; }

}  // namespace

namespace {

// Only what a directory descriptor of *at calls needs: no read permission
// is asked for (a directory of mode 0300 takes files as before).
#if defined(O_PATH)
constexpr int kDirectoryAccess = O_PATH;
#else
constexpr int kDirectoryAccess = O_RDONLY;
#endif

}  // namespace

OutputDirectory OutputDirectory::open(const std::filesystem::path& path, bool followLastLink) {
    OutputDirectory directory;
    directory.path_ = path;
    const std::filesystem::path opened = path.empty() ? "." : path;
    const int fd = ::open(opened.c_str(), kDirectoryAccess | O_DIRECTORY | O_CLOEXEC | (followLastLink ? 0 : O_NOFOLLOW));
    struct stat status;
    if (fd < 0) {
        directory.error_ = lastError();
        // O_NOFOLLOW gives ELOOP for a link, or ENOTDIR with O_PATH.
        directory.refusedLink_ = !followLastLink && (errno == ELOOP || errno == ENOTDIR) &&
                                 lstat(opened.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        return directory;
    }
    // O_PATH with O_NOFOLLOW may give the link itself: that is refused too.
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        directory.refusedLink_ = S_ISLNK(status.st_mode);
        directory.error_ = SystemError{directory.refusedLink_ ? ELOOP : ENOTDIR};
        ::close(fd);
        return directory;
    }
    try {
        directory.handle_ = std::make_shared<const OpenedDirectory>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return directory;
}

namespace {

NameKind kindOf(mode_t mode, bool behindLink) {
    if (S_ISREG(mode)) return NameKind::RegularFile;
    if (S_ISDIR(mode)) return behindLink ? NameKind::LinkToDirectory : NameKind::Directory;
    if (S_ISCHR(mode)) return behindLink ? NameKind::LinkToCharacterDevice : NameKind::CharacterDevice;
    if (S_ISBLK(mode)) return behindLink ? NameKind::LinkToBlockDevice : NameKind::BlockDevice;
    if (S_ISFIFO(mode)) return behindLink ? NameKind::LinkToFifo : NameKind::Fifo;
    if (S_ISSOCK(mode)) return behindLink ? NameKind::LinkToSocket : NameKind::Socket;
    return NameKind::Other;
}

}  // namespace

NameKind posix::kindAt(int directory, const char* name) {
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return NameKind::Nothing;
    if (!S_ISLNK(status.st_mode)) return kindOf(status.st_mode, false);
    // A link is replaced itself, never followed; it is refused only when it
    // names something other than a regular file (a dangling one names
    // nothing, and is replaced like a link to a file).
    if (fstatat(directory, name, &status, 0) != 0) return NameKind::RegularFile;
    return kindOf(status.st_mode, true);
}


SystemError removeName(const OutputDirectory& directory, const std::filesystem::path& name) {
    if (!directory.opened()) return directory.error();
    return unlinkat(posix::descriptorOf(directory), name.c_str(), 0) == 0 ? SystemError{} : lastError();
}

int posix::openToRead(int directory) { return openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

NameKind kindOfName(const OutputDirectory& directory, const std::filesystem::path& name) {
    if (!directory.opened()) return NameKind::Nothing;
    return posix::kindAt(posix::descriptorOf(directory), name.c_str());
}

std::vector<std::filesystem::path> removeStaleTemporaries(const OutputDirectory& directory) {
    std::vector<std::filesystem::path> removed;
    if (!directory.opened()) return removed;
    const int dirfd = posix::descriptorOf(directory);
    const int listing = posix::openToRead(dirfd);
    if (listing < 0) return removed;
    // The directory's lock is held shared for the whole removal: a run that
    // writes a set there holds it for as long as the set's files wait, and
    // they hold no lock of their own meanwhile (waiting_set.h), so nothing
    // is removed from a directory so locked; they are left for a later run.
    // A file system without these locks goes on: the temporaries' own
    // locks tell there, where it has them.
    if (flock(listing, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(listing);
        return removed;
    }
    DIR* const entries = fdopendir(listing);
    if (entries == nullptr) {
        close(listing);
        return removed;
    }
    std::vector<std::string> candidates;
    try {
        while (const dirent* entry = readdir(entries)) {
            if (shared::isTemporaryName(std::string_view(entry->d_name))) candidates.emplace_back(entry->d_name);
        }
        std::sort(candidates.begin(), candidates.end());  // told in name order
        for (const std::string& name : candidates) {
            // Never a link, never blocking on a FIFO; a regular file only.
            const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat status;
            struct stat named;
            // Its lock taken: no run holds it. Removed while it is still the
            // file of that name (a run that created it meanwhile gives it up).
            if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                fstatat(dirfd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev &&
                named.st_ino == status.st_ino && unlinkat(dirfd, name.c_str(), 0) == 0)
                removed.push_back(name);
            close(fd);
        }
    } catch (...) {
        closedir(entries);  // and the directory's lock with it
        throw;
    }
    closedir(entries);
    return removed;
}

}  // namespace platform
