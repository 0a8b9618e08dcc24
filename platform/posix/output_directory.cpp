// The output directory opened once, and what stands at a name in it.
#include "output_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/shared/os.h"

namespace platform {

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
    const int fd =
        ::open(opened.c_str(), kDirectoryAccess | O_DIRECTORY | O_CLOEXEC | (followLastLink ? 0 : O_NOFOLLOW));
    struct stat status;
    if (fd < 0) {
        directory.error_ = os::lastError();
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

int posix::openToRead(int directory) { return openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace platform
