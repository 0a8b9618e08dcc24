#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "signal_owner.h"
#include "temporary_registry.h"

namespace platform {

namespace {

// `.NAME.XXXXXX`: a dot, NAME cut to fit, a dot and six letters, within
// the NAME_MAX bytes a file name may have.
constexpr std::size_t kNameRoom = NAME_MAX - 2 - posix::kTemporaryRandomLetters;

SystemError lastError() { return SystemError{errno}; }

}  // namespace

// The system's side of TemporaryFile.
struct TemporaryFileAccess {
    static int fd(const TemporaryFile& file) { return static_cast<int>(file.handle_); }
    static int slot(const TemporaryFile& file) { return file.slot_; }

    // Closes the file; false (with errno set) when that fails.
    static bool close(TemporaryFile& file) {
        const int fd = static_cast<int>(file.handle_);
        file.handle_ = -1;
        return ::close(fd) == 0;
    }

    // The name is no longer this file's to remove (moved into place, or
    // left for the caller to report).
    static void forget(TemporaryFile& file) {
        if (file.slot_ >= 0) posix::releaseTemporarySlot(file.slot_);
        file.slot_ = -1;
    }
};

TemporaryFile::TemporaryFile(const std::filesystem::path& target) {
    const std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    std::string name = target.filename().string();
    if (name.size() > kNameRoom) name.resize(kNameRoom);
    const std::string prefix = (directory / ("." + name + ".")).string();
    if (prefix.size() + posix::kTemporaryRandomLetters >= posix::kTemporaryPathRoom) {
        failure_ = WriteStep::PathTooLong;
        return;
    }
    slot_ = posix::claimTemporarySlot();
    if (slot_ < 0) {
        failure_ = WriteStep::TooManyAtOnce;
        return;
    }
    const int fd = posix::createRegisteredTemporary(slot_, prefix);
    if (fd < 0) {
        failure_ = WriteStep::CreateTemporary;
        error_ = lastError();
        posix::releaseTemporarySlot(slot_);
        slot_ = -1;
        return;
    }
    handle_ = fd;
}

TemporaryFile::~TemporaryFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (slot_ < 0) return;
    posix::giveUpTemporaryName(slot_, [](const char* path) {
        unlink(path);
        return true;
    });
    posix::releaseTemporarySlot(slot_);
}

const char* TemporaryFile::path() const { return slot_ >= 0 ? posix::temporarySlotPath(slot_) : ""; }

namespace {

// False with errno set when a write fails. A write of bytes of a mapped
// input whose pages are gone (the file was shortened) fails with EFAULT:
// that is the input failing, and stops the run as when it is read directly.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            if (errno == EFAULT && posix::inLiveInputMapping(bytes.data() + done, bytes.size() - done))
                posix::stopOnUnreadableInput();
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// True when the file at `path` holds exactly `bytes`.
bool holdsExactly(const char* path, std::span<const std::uint8_t> bytes) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr std::size_t kChunk = 65536;
    const auto chunk = std::make_unique<std::uint8_t[]>(kChunk);
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = read(fd, chunk.get(), kChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            same = same && got == 0 && at == bytes.size();
            break;
        }
        const auto length = static_cast<std::size_t>(got);
        if (at + length > bytes.size() || std::memcmp(chunk.get(), bytes.data() + at, length) != 0) {
            same = false;
            break;
        }
        at += length;
    }
    close(fd);
    return same;
}

// The replaced file's owner and group, where this user may give them (root
// both, an owner a group it belongs to), then its mode: set-user-ID and
// set-group-ID only with the owner and the group they came with.
bool passAttributes(int fd, const struct stat& replaced) {
    const bool ownerKept = fchown(fd, replaced.st_uid, replaced.st_gid) == 0;
    const bool groupKept = ownerKept || fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0;
    mode_t mode = replaced.st_mode & 07777;
    if (!ownerKept) mode &= ~static_cast<mode_t>(S_ISUID);
    if (!groupKept) mode &= ~static_cast<mode_t>(S_ISGID);
    return fchmod(fd, mode) == 0;
}

bool flushDirectory(const std::filesystem::path& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return flushed;
}

int renameNoReplace(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u));  // RENAME_NOREPLACE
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

AtomicWrite stoppedAt(WriteStep step, SystemError error = {}) {
    AtomicWrite write;
    write.failed = step;
    write.error = error;
    return write;
}

// Moves the closed temporary file at `path` to `target` unless that name
// exists; true when the name at `path` is then forgotten (moved, or left
// over to be reported). link() refuses an existing name, so nothing that
// appeared since the check before writing is replaced; the temporary name
// is then removed (tried twice). Without hard links, renameat2 with
// RENAME_NOREPLACE does the same in one step; where that is not supported
// either, the name is checked just before a plain rename, and a name that
// appears in between is replaced. `write.leftOverTemporary` has its room
// already: nothing is allocated once the file is in place.
bool moveUnlessTaken(const char* path, const std::filesystem::path& target, AtomicWrite& write) {
    const auto stop = [&](WriteStep step) {
        write.failed = step;
        if (step != WriteStep::NameTaken) write.error = lastError();
        return false;
    };
    if (link(path, target.c_str()) == 0) {
        write.inPlace = true;
        if (unlink(path) != 0 && errno != ENOENT && unlink(path) != 0 && errno != ENOENT) {
            write.leftOverTemporary.assign(path);
            write.leftOverError = lastError();
        }
        return true;
    }
    if (errno == EEXIST) return stop(WriteStep::NameTaken);
    if (!noHardLinksHere(errno)) return stop(WriteStep::MoveUnlessTaken);
    if (renameNoReplace(path, target.c_str()) != 0) {
        if (errno == EEXIST) return stop(WriteStep::NameTaken);
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return stop(WriteStep::MoveUnlessTaken);
        struct stat status;
        if (lstat(target.c_str(), &status) == 0) return stop(WriteStep::NameTaken);
        if (rename(path, target.c_str()) != 0) return stop(WriteStep::MoveUnlessTaken);
    }
    write.inPlace = true;
    return true;
}

// Moves it over whatever `target` is: the rename replaces the name itself.
bool moveOverExisting(const char* path, const std::filesystem::path& target, AtomicWrite& write) {
    if (rename(path, target.c_str()) != 0) {
        write.failed = WriteStep::MoveOverExisting;
        write.error = lastError();
        return false;
    }
    write.inPlace = true;
    return true;
}

}  // namespace

PreparedFile::PreparedFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           const AtomicWriteOptions& options)
    : target_(target), options_(options) {
    struct stat existing;
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && !options.replace) {
        stopped_ = stoppedAt(WriteStep::NameTaken);
        return;
    }
    replacesFile_ = exists && S_ISREG(existing.st_mode);
    if (replacesFile_) replacedLinks_ = existing.st_nlink;

    TemporaryFile& temporary = temporary_.emplace(target);
    if (!temporary.created()) {
        stopped_ = stoppedAt(temporary.failure(), temporary.error());
        return;
    }
    const int fd = TemporaryFileAccess::fd(temporary);
    if (!writeAll(fd, bytes)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (options.keepAttributes && replacesFile_ && !passAttributes(fd, existing)) {
        stopped_ = stoppedAt(WriteStep::SetAttributes, lastError());
    } else if (options.durable && fsync(fd) != 0) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (!TemporaryFileAccess::close(temporary)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (options.readBack && !holdsExactly(temporary.path(), bytes)) {
        stopped_ = stoppedAt(WriteStep::ReadBack);
    }
    // A write that stopped leaves no temporary file while it waits to be told.
    if (stopped_.failed != WriteStep::None) temporary_.reset();
}

AtomicWrite PreparedFile::moveIntoPlace() {
    if (stopped_.failed != WriteStep::None || !temporary_) return stopped_;
    TemporaryFile& temporary = *temporary_;
    const std::filesystem::path directory = target_.parent_path().empty() ? "." : target_.parent_path();
    AtomicWrite write;
    write.leftOverTemporary.reserve(std::strlen(temporary.path()));
    // From here on nothing is allocated once the file is in place.
    const bool forgotten = posix::giveUpTemporaryName(TemporaryFileAccess::slot(temporary), [&](const char* path) {
        return options_.replace ? moveOverExisting(path, target_, write) : moveUnlessTaken(path, target_, write);
    });
    if (forgotten) {
        TemporaryFileAccess::forget(temporary);
    } else if (write.failed == WriteStep::None) {
        // A handler removed the temporary file meanwhile.
        write.failed = options_.replace ? WriteStep::MoveOverExisting : WriteStep::MoveUnlessTaken;
        write.error = lastError();
    }
    if (!write.inPlace) return write;
    if (replacesFile_) write.replacedLinks = replacedLinks_;
    // The file is in place, and the old one (if any) gone: a directory that
    // cannot be flushed is told, but does not fail the write.
    if (options_.durable && !flushDirectory(directory)) write.directoryNotFlushed = lastError();
    return write;
}

AtomicWrite writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                const AtomicWriteOptions& options) {
    PreparedFile prepared(target, bytes, options);
    return prepared.moveIntoPlace();
}

}  // namespace platform
