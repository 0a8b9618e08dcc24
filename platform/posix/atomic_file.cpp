#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "output_directory.h"
#include "platform/waiting_set.h"
#include "signal_owner.h"
#include "temporary_registry.h"

namespace platform {

using posix::descriptorOf;
using posix::kindAt;
using posix::openToRead;

namespace {

// The directory of a target given as a path, opened for that file alone.
std::filesystem::path directoryOf(const std::filesystem::path& target) {
    return target.parent_path().empty() ? "." : target.parent_path();
}

// `.NAME.XXXXXX`: a dot, NAME cut to fit, a dot and six letters, within
// the NAME_MAX bytes a file name may have.
constexpr std::size_t kNameRoom = NAME_MAX - 2 - posix::kTemporaryRandomLetters;

SystemError lastError() { return SystemError{errno}; }

}  // namespace

// The system's side of TemporaryFile.
struct TemporaryFileAccess {
    static int fd(const TemporaryFile& file) { return static_cast<int>(file.handle_); }
    static int slot(const TemporaryFile& file) { return file.slot_; }

    // Closes the file; false (with errno set) when that fails. Its lock
    // stays, held by a second descriptor.
    static bool close(TemporaryFile& file) {
        const int fd = static_cast<int>(file.handle_);
        file.handle_ = -1;
        return ::close(fd) == 0;
    }

    // Its lock is held by its set, which locks its directory: the file
    // needs no descriptor of its own while it waits.
    static void leaveLockToSet(TemporaryFile& file) {
        if (file.lock_ >= 0) ::close(static_cast<int>(file.lock_));
        file.lock_ = -1;
    }

    // The name is no longer this file's to remove (moved into place, or
    // left for the caller to report), nor its lock to hold.
    static void forget(TemporaryFile& file) {
        if (file.slot_ >= 0) posix::releaseTemporarySlot(file.slot_);
        file.slot_ = -1;
        if (file.lock_ >= 0) ::close(static_cast<int>(file.lock_));
        file.lock_ = -1;
    }
};

TemporaryFile::TemporaryFile(const std::filesystem::path& target)
    : directory_(OutputDirectory::open(directoryOf(target), true)) {
    create(target.filename(), nullptr);
}

TemporaryFile::TemporaryFile(const OutputDirectory& directory, const std::filesystem::path& name,
                             const WaitingSet* set)
    : directory_(directory) {
    create(name, set);
}

void TemporaryFile::create(const std::filesystem::path& target, const WaitingSet* set) {
    if (!directory_.opened()) {
        failure_ = WriteStep::CreateTemporary;
        error_ = directory_.error();
        return;
    }
    std::string name = target.string();
    if (name.size() > kNameRoom) name.resize(kNameRoom);
    const std::string prefix = "." + name + ".";
    const std::string pathPrefix = (directory_.path().empty() ? std::filesystem::path(".") / prefix
                                                              : directory_.path() / prefix)
                                       .string();
    if (pathPrefix.size() + posix::kTemporaryRandomLetters >= posix::kTemporaryPathRoom) {
        failure_ = WriteStep::PathTooLong;
        return;
    }
    // Its path has its room before the file exists: a std::bad_alloc then
    // would leave it behind.
    path_ = pathPrefix;
    path_.resize(pathPrefix.size() + posix::kTemporaryRandomLetters);
    slot_ = set != nullptr ? posix::claimSetSlot() : posix::claimTemporarySlot();
    if (slot_ < 0) {
        failure_ = WriteStep::TooManyAtOnce;
        return;
    }
    const int directory = descriptorOf(directory_);
    // The lock is held by a descriptor of its own, which outlives the
    // closing of the written one.
    int lock = -1;
    const int fd = posix::createRegisteredTemporary(slot_, directory, prefix, path_.data() + pathPrefix.size(), lock);
    if (fd < 0) {
        failure_ = WriteStep::CreateTemporary;
        error_ = lastError();
        posix::releaseTemporarySlot(slot_);
        slot_ = -1;
        return;
    }
    handle_ = fd;
    lock_ = lock;
}

TemporaryFile::~TemporaryFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (slot_ >= 0) {
        const int directory = descriptorOf(directory_);
        posix::giveUpTemporaryName(slot_, [&](const char* name) {
            unlinkat(directory, name, 0);
            return true;
        });
        posix::releaseTemporarySlot(slot_);
    }
    // Its lock goes only once its name is gone.
    if (lock_ >= 0) ::close(static_cast<int>(lock_));
}

const char* TemporaryFile::path() const { return slot_ >= 0 ? path_.c_str() : ""; }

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

// True when the file `name` of `directory` holds exactly `bytes`.
bool holdsExactly(int directory, const char* name, std::span<const std::uint8_t> bytes) {
    const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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

bool flushDirectory(int directory) {
    const int fd = openToRead(directory);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return flushed;
}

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

AtomicWrite stoppedAt(WriteStep step, SystemError error = {}) {
    AtomicWrite write;
    write.failed = step;
    write.error = error;
    return write;
}

bool replaceable(NameKind kind) { return kind == NameKind::Nothing || kind == NameKind::RegularFile; }

// Moves the closed temporary file `temporary` to `target` (both in
// `directory`) unless that name exists; true when the temporary name is
// then forgotten (moved, or left over to be reported). link() refuses an
// existing name, so nothing that appeared since the check before writing
// is replaced; the temporary name is then removed (tried twice). Without
// hard links, renameat2 with RENAME_NOREPLACE does the same in one step;
// where that is not supported either, the name is checked just before a
// plain rename, and a name that appears in between is replaced.
// `write.leftOverTemporary` has its room already: nothing is allocated once
// the file is in place; `path` is the temporary's path for that message.
bool moveUnlessTaken(int directory, const char* temporary, const char* path, const char* target, AtomicWrite& write) {
    const auto stop = [&](WriteStep step) {
        write.failed = step;
        if (step != WriteStep::NameTaken) write.error = lastError();
        return false;
    };
    if (linkat(directory, temporary, directory, target, 0) == 0) {
        write.inPlace = true;
        if (unlinkat(directory, temporary, 0) != 0 && errno != ENOENT && unlinkat(directory, temporary, 0) != 0 &&
            errno != ENOENT) {
            write.leftOverTemporary.assign(path);
            write.leftOverError = lastError();
        }
        return true;
    }
    if (errno == EEXIST) return stop(WriteStep::NameTaken);
    if (!noHardLinksHere(errno)) return stop(WriteStep::MoveUnlessTaken);
    if (renameNoReplace(directory, temporary, target) != 0) {
        if (errno == EEXIST) return stop(WriteStep::NameTaken);
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return stop(WriteStep::MoveUnlessTaken);
        struct stat status;
        if (fstatat(directory, target, &status, AT_SYMLINK_NOFOLLOW) == 0) return stop(WriteStep::NameTaken);
        if (renameat(directory, temporary, directory, target) != 0) return stop(WriteStep::MoveUnlessTaken);
    }
    write.inPlace = true;
    return true;
}

// Moves it over whatever `target` is, when that is still a regular file
// (or a link to one) or nothing: the rename replaces the name itself.
bool moveOverExisting(int directory, const char* temporary, const char* target, AtomicWrite& write) {
    const NameKind kind = kindAt(directory, target);
    if (!replaceable(kind)) {
        write.failed = WriteStep::NotAFile;
        write.kind = kind;
        return false;
    }
    if (renameat(directory, temporary, directory, target) != 0) {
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
    : directory_(OutputDirectory::open(directoryOf(target), true)), name_(target.filename()), options_(options) {
    prepare(bytes);
}

PreparedFile::PreparedFile(const OutputDirectory& directory, const std::filesystem::path& name,
                           std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options)
    : directory_(directory), name_(name), options_(options) {
    prepare(bytes);
}

void PreparedFile::prepare(std::span<const std::uint8_t> bytes) {
    if (!directory_.opened()) {
        stopped_ = stoppedAt(WriteStep::OpenDirectory, directory_.error());
        return;
    }
    const int directory = descriptorOf(directory_);
    struct stat existing;
    const bool exists = fstatat(directory, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !options_.replace) {
        stopped_ = stoppedAt(WriteStep::NameTaken);
        return;
    }
    if (exists) {
        const NameKind kind = kindAt(directory, name_.c_str());
        if (!replaceable(kind)) {
            stopped_ = stoppedAt(WriteStep::NotAFile);
            stopped_.kind = kind;
            return;
        }
    }
    replacesFile_ = exists && S_ISREG(existing.st_mode);
    if (replacesFile_) replacedLinks_ = existing.st_nlink;

    TemporaryFile& temporary = temporary_.emplace(directory_, name_, options_.set);
    if (!temporary.created()) {
        stopped_ = stoppedAt(temporary.failure(), temporary.error());
        return;
    }
    const int fd = TemporaryFileAccess::fd(temporary);
    if (!writeAll(fd, bytes)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (options_.keepAttributes && replacesFile_ && !passAttributes(fd, existing)) {
        stopped_ = stoppedAt(WriteStep::SetAttributes, lastError());
    } else if (options_.durable && fsync(fd) != 0) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (!TemporaryFileAccess::close(temporary)) {
        stopped_ = stoppedAt(WriteStep::Write, lastError());
    } else if (options_.readBack &&
               !holdsExactly(directory, posix::temporarySlotName(TemporaryFileAccess::slot(temporary)), bytes)) {
        stopped_ = stoppedAt(WriteStep::ReadBack);
    }
    // A write that stopped leaves no temporary file while it waits to be told.
    if (stopped_.failed != WriteStep::None) temporary_.reset();
    else if (options_.set != nullptr && options_.set->locks(directory_)) TemporaryFileAccess::leaveLockToSet(temporary);
}

AtomicWrite PreparedFile::moveIntoPlace() {
    if (stopped_.failed != WriteStep::None || !temporary_) return stopped_;
    TemporaryFile& temporary = *temporary_;
    const int directory = descriptorOf(directory_);
    const char* const target = name_.c_str();
    AtomicWrite write;
    write.leftOverTemporary.reserve(std::strlen(temporary.path()));
    const char* const path = temporary.path();
    // From here on nothing is allocated once the file is in place.
    const bool forgotten = posix::giveUpTemporaryName(TemporaryFileAccess::slot(temporary), [&](const char* name) {
        return options_.replace ? moveOverExisting(directory, name, target, write)
                                : moveUnlessTaken(directory, name, path, target, write);
    });
    if (forgotten) {
        TemporaryFileAccess::forget(temporary);
    } else if (write.failed == WriteStep::None) {
        // A removal for a run that goes on took the temporary file meanwhile.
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

AtomicWrite writeFileAtomically(const OutputDirectory& directory, const std::filesystem::path& name,
                                std::span<const std::uint8_t> bytes, const AtomicWriteOptions& options) {
    PreparedFile prepared(directory, name, bytes, options);
    return prepared.moveIntoPlace();
}

}  // namespace platform
