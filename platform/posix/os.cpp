// The primitives of platform/shared/os.h on POSIX: every call relative to
// the directory's descriptor, errno as the last error.
#include "platform/shared/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "output_directory.h"
#include "signal_owner.h"

namespace platform::os {

// --- Errors ------------------------------------------------------------------

SystemError lastError() { return SystemError{errno}; }
void setLastError(SystemError error) { errno = error.code; }
bool isNameTaken(SystemError error) { return error.code == EEXIST; }
SystemError nameTakenError() { return SystemError{EEXIST}; }
SystemError nameGoneError() { return SystemError{ENOENT}; }
bool isUnreadableSource(SystemError error) { return error.code == EFAULT; }

// --- Names in a directory ------------------------------------------------------

Handle directoryHandle(const OutputDirectory& directory) { return posix::descriptorOf(directory); }

NameText nameIn(const OutputDirectory&, const std::filesystem::path& name) { return name.native(); }
NameText nameIn(const OutputDirectory&, const NameText& name) { return name; }

NameText pathIn(const OutputDirectory& directory, const NameText& name) {
    return (directory.path().empty() ? std::filesystem::path(".") / name : directory.path() / name).native();
}

std::string textOf(const NameText& text) { return text; }

NameKind kindAt(Handle directory, const NameUnit* name) { return posix::kindAt(static_cast<int>(directory), name); }

NameFacts factsOf(Handle directory, const NameUnit* name) {
    NameFacts facts;
    struct stat status;
    if (fstatat(static_cast<int>(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0) return facts;
    facts.exists = true;
    facts.regularFile = S_ISREG(status.st_mode);
    facts.attributes = status.st_mode;
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    facts.links = status.st_nlink;
    return facts;
}

std::uintmax_t takeOverReplaced(Handle, const NameUnit*, const NameFacts& facts) { return facts.links; }

// The replaced file's owner and group, where this user may give them (root
// both, an owner a group it belongs to), then its mode: set-user-ID and
// set-group-ID only with the owner and the group they came with.
bool passAttributes(Handle file, Handle, const NameUnit*, const NameFacts& facts) {
    const int fd = static_cast<int>(file);
    const bool ownerKept = fchown(fd, facts.owner, facts.group) == 0;
    const bool groupKept = ownerKept || fchown(fd, static_cast<uid_t>(-1), facts.group) == 0;
    mode_t mode = facts.attributes & 07777;
    if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID);
    if (!groupKept) mode &= ~static_cast<mode_t>(S_ISGID);
    return fchmod(fd, mode) == 0;
}

// --- Files -------------------------------------------------------------------

// 0666: the umask (or the directory's default ACL) gives the mode, as for
// any new file; the process's umask is never changed, so threads that
// create files at once all get it.
Handle createExclusive(Handle directory, const NameUnit* name) {
    return openat(static_cast<int>(directory), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

namespace {

// Whether the file open as `fd` is the one named `name` in `directory`.
enum class Named { Yes, No, Unknown };  // Unknown: a call failed, errno says why
Named stillNamed(int fd, int directory, const char* name) {
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) != 0) return Named::Unknown;
    if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Named::No : Named::Unknown;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? Named::Yes : Named::No;
}

}  // namespace

// The lock is held by a second descriptor, open for reading, so that
// closing the written one is a close of that file as any other (a duplicate
// of it when the file cannot be read). A later run removes a temporary file
// whose lock it can take (removeStaleTemporaries), and then only while the
// name is still that file's: so a file whose lock another run took first,
// or that it removed before this lock was taken, is given up for another
// name. On a file system without these locks none is held, and no run
// removes a file there either.
FreshLock lockFresh(Handle file, Handle directory, const NameUnit* name, Handle& holder) {
    const int dirfd = static_cast<int>(directory);
    int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return FreshLock::Lost;  // removed already
    if (fd < 0) fd = fcntl(static_cast<int>(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return FreshLock::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        close(fd);
        return taken ? FreshLock::Lost : FreshLock::NoLocks;
    }
    const Named named = stillNamed(fd, dirfd, name);
    if (named != Named::Yes) {
        const int error = errno;
        close(fd);
        errno = error;
        return named == Named::No ? FreshLock::Lost : FreshLock::Failed;
    }
    holder = fd;
    return FreshLock::Held;
}

std::ptrdiff_t writeSome(Handle file, const std::uint8_t* bytes, std::size_t size) {
    for (;;) {
        const ssize_t wrote = write(static_cast<int>(file), bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        return wrote;
    }
}

std::ptrdiff_t readSome(Handle file, std::uint8_t* into, std::size_t size, std::int64_t offset) {
    for (;;) {
        const ssize_t got = offset >= 0 ? pread(static_cast<int>(file), into, size, static_cast<off_t>(offset))
                                        : read(static_cast<int>(file), into, size);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

bool syncFile(Handle file) { return fsync(static_cast<int>(file)) == 0; }

bool closeFile(Handle file) { return close(static_cast<int>(file)) == 0; }

Handle openToRead(Handle directory, const NameUnit* name) {
    return openat(static_cast<int>(directory), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

namespace {

int renameNoReplace(int directory, const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
    return renameat2(directory, from, directory, to, RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
    return static_cast<int>(syscall(SYS_renameat2, directory, from, directory, to, 1u));  // RENAME_NOREPLACE
#else
    errno = ENOSYS;
    return -1;
#endif
}

// link() fails so on a file system without hard links (FAT, exFAT, some
// network shares).
bool noHardLinksHere(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK || error == EXDEV;
}

}  // namespace

// link() refuses an existing name; the temporary name is then removed
// (tried twice). Without hard links, renameat2 with RENAME_NOREPLACE does
// the same in one step; where that is not supported either, the name is
// checked just before a plain rename, and a name that appears in between is
// replaced. The directory's names reach the disk with syncDirectory.
Move moveUnlessTaken(Handle directory, const NameUnit* from, const NameUnit* to, bool, SystemError& leftOver) {
    const int dirfd = static_cast<int>(directory);
    if (linkat(dirfd, from, dirfd, to, 0) == 0) {
        if (unlinkat(dirfd, from, 0) != 0 && errno != ENOENT && unlinkat(dirfd, from, 0) != 0 && errno != ENOENT)
            leftOver = lastError();
        return Move::Moved;
    }
    if (errno == EEXIST) return Move::NameTaken;
    if (!noHardLinksHere(errno)) return Move::Failed;
    if (renameNoReplace(dirfd, from, to) != 0) {
        if (errno == EEXIST) return Move::NameTaken;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Move::Failed;
        struct stat status;
        if (fstatat(dirfd, to, &status, AT_SYMLINK_NOFOLLOW) == 0) return Move::NameTaken;
        if (renameat(dirfd, from, dirfd, to) != 0) return Move::Failed;
    }
    return Move::Moved;
}

bool moveOver(Handle directory, const NameUnit* from, const NameUnit* to, bool) {
    return renameat(static_cast<int>(directory), from, static_cast<int>(directory), to) == 0;
}

bool removeName(Handle directory, const NameUnit* name, bool) {
    return unlinkat(static_cast<int>(directory), name, 0) == 0;
}

namespace {

// fsync of a directory opened for it, which is then closed; errno is that
// of the fsync.
bool syncAndClose(int fd) {
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return flushed;
}

}  // namespace

bool syncDirectory(Handle directory) { return syncAndClose(posix::openToRead(static_cast<int>(directory))); }

bool syncDirectory(const std::filesystem::path& directory) {
    return syncAndClose(open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::optional<FileIdentity> identityOfDirectory(Handle directory) {
    struct stat status;
    if (fstat(static_cast<int>(directory), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// --- Removing what a killed run left ---------------------------------------------

Handle takeSharedDirectoryLock(Handle directory, bool& refused) {
    const int fd = posix::openToRead(static_cast<int>(directory));
    refused = fd < 0;
    if (fd < 0) return kNoHandle;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);
        refused = true;
        return kNoHandle;
    }
    return fd;
}

void dropDirectoryLock(Handle lock) {
    if (lock != kNoHandle) close(static_cast<int>(lock));
}

std::vector<NameText> namesIn(const OutputDirectory& directory) {
    std::vector<NameText> names;
    const int fd = posix::openToRead(posix::descriptorOf(directory));
    if (fd < 0) return names;
    DIR* const entries = fdopendir(fd);
    if (entries == nullptr) {
        close(fd);
        return names;
    }
    try {
        while (const dirent* entry = readdir(entries)) names.emplace_back(entry->d_name);
    } catch (...) {
        closedir(entries);
        throw;
    }
    closedir(entries);
    return names;
}

bool removeIfUnlocked(Handle directory, const NameUnit* name) {
    const int dirfd = static_cast<int>(directory);
    // Never a link, never blocking on a FIFO; a regular file only.
    const int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    struct stat named;
    // Its lock taken: no run holds it. Removed while it is still the file of
    // that name (a run that created it meanwhile gives it up).
    const bool removed = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         fstatat(dirfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev &&
                         named.st_ino == status.st_ino && unlinkat(dirfd, name, 0) == 0;
    close(fd);
    return removed;
}

// --- Randomness --------------------------------------------------------------------

bool randomBytes(unsigned char* into, std::size_t size) {
    return getrandom(into, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
}

std::uint64_t clockAndProcess() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(getpid());
}

// --- Interruptions -----------------------------------------------------------------

HandlersHeldHere::HandlersHeldHere() {
    const sigset_t blocked = posix::handledSignalSet();
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

HandlersHeldHere::~HandlersHeldHere() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void holdHandlersForGood() {
    const sigset_t handled = posix::handledSignalSet();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
}

void waitForTheEnd() {
    const sigset_t all = [] {
        sigset_t set;
        sigfillset(&set);
        return set;
    }();
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) pause();
}

// --- Streams -----------------------------------------------------------------------

Handle standardError() { return STDERR_FILENO; }

const std::uint64_t kMostStreamOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

std::int64_t tellStream(std::FILE* stream) { return ftello(stream); }

int seekStream(std::FILE* stream, std::int64_t offset, int whence) {
    return fseeko(stream, static_cast<off_t>(offset), whence);
}

}  // namespace platform::os
