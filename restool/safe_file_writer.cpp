#include "safe_file_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "input_file.h"

namespace {

// --- The registry of temporary files ----------------------------------------
//
// A signal handler must find every temporary file that exists, whatever
// thread it runs on, with async-signal-safe calls only: the registry is
// fixed storage and lock-free atomics; nothing is allocated or locked.
//
// A slot is Free; Claimed by a TemporaryFile (no file of its name exists,
// or the owner has given its file up); Registered (a file exists under the
// name in `path`); or Removing (a handler took it to unlink that name; only
// removeTemporaryFileNow, on a run that goes on, gives it back as Claimed).
//
// - A file is created only in the creation section: on a thread that blocks
//   the handled signals, holding `creating`, and only while `stopping` is
//   clear. There the name is written into the owner's Claimed slot, the
//   file is created (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing that exists
//   is opened), and the slot is made Registered before `creating` is let
//   go. Outside the section, then, every temporary file that exists is
//   Registered.
// - A handler (removeTemporaryFilesAtExit) sets `stopping`, so that no
//   section starts after it; waits while `creating` is held, which is by a
//   section on another thread (its own thread blocks the signals inside
//   one); then unlinks the name of every slot it turns from Registered to
//   Removing.
//   Both flags are sequentially consistent: either a section sees
//   `stopping`, or the handler sees the section's hold on `creating`.
// - An owner writes its slot's name only while the slot is Claimed, and
//   unlinks its file before it turns the slot from Registered back to
//   Claimed: a handler never reads a name being written, and a name it
//   unlinks twice is harmless.
enum SlotState : int { Free, Claimed, Registered, Removing };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr std::size_t kSlots = 64;  // files written at the same time; restool writes one at a time
Slot slots[kSlots];
std::atomic_flag creating = ATOMIC_FLAG_INIT;
std::atomic<bool> stopping{false};

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// `.NAME.XXXXXX`: a dot, NAME cut to fit, a dot and six letters, within
// the NAME_MAX bytes a file name may have.
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kNameRoom = NAME_MAX - 2 - kRandomLetters;

// The six letters of a temporary name, from the kernel's random bytes; a
// counter and the clock when there are none.
void fillRandomLetters(char* into) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLetters];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^ (std::uint64_t{counter++} << 32) ^
                            static_cast<std::uint64_t>(getpid());
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mix >> 56);
            mix = mix * 6364136223846793005u + 1442695040888963407u;
        }
    }
    for (std::size_t i = 0; i < kRandomLetters; ++i) into[i] = kLetters[random[i] % (sizeof kLetters - 1)];
}

// The creation section (see above): creates a fresh file named `prefix` and
// six letters, its name in `slot`, which is Registered when a file was
// created. The descriptor, or -1 with errno set.
int createRegistered(Slot& slot, const std::string& prefix) {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (int signalNumber : kCleanupSignals) sigaddset(&blocked, signalNumber);
    sigaddset(&blocked, SIGBUS);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    while (creating.test_and_set()) {
        // Another thread is creating a file: one open() at most.
    }
    int fd = -1;
    int error = ECANCELED;  // the process is being ended
    if (!stopping.load()) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::memcpy(slot.path, prefix.data(), prefix.size());
            fillRandomLetters(slot.path + prefix.size());
            slot.path[prefix.size() + kRandomLetters] = '\0';
            // 0666: the umask (or the directory's default ACL) gives the
            // mode, as for any new file.
            fd = open(slot.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error = errno;
            if (fd >= 0 || error != EEXIST) break;
        }
        if (fd >= 0) slot.state.store(Registered);
    }
    creating.clear();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return fd;
}

// A Registered slot's file given up (already unlinked or moved away by its
// owner): the slot is free again, unless a handler has taken it.
void releaseSlot(Slot& slot) {
    int expected = Registered;
    slot.state.compare_exchange_strong(expected, Claimed);
    expected = Claimed;
    slot.state.compare_exchange_strong(expected, Free);
}

std::terminate_handler previousTerminate = nullptr;

void removeTemporariesAndTerminate() {
    removeTemporaryFilesAtExit();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

void removeTemporariesAndRaise(int signalNumber) {
    removeTemporaryFilesAtExit();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    // Delivered, with its default action, once this handler returns.
    raise(signalNumber);
}

// --- Writing and moving into place ------------------------------------------

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

WriteOutcome refused(std::string reason) {
    WriteOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

// False with errno set when a write fails. A write from a mapped input
// whose pages are gone (the file was shortened) fails with EFAULT: that is
// the input failing, and stops the run as when it is read directly.
bool writeAll(int fd, ByteView bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            if (errno == EFAULT) stopOnUnreadableInput();
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// True when the file at `path` holds exactly `bytes`.
bool holdsExactly(const char* path, ByteView bytes) {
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

// Moves the closed temporary file to `target` unless that name exists.
// link() refuses an existing name, so nothing that appeared since the check
// before writing is replaced; the temporary name is then removed (tried
// twice). Without hard links, renameat2 with RENAME_NOREPLACE does the same
// in one step; where that is not supported either, the name is checked
// just before a plain rename, and a name that appears in between is
// replaced.
//
// Nothing is allocated once the file is in place: memory running out then
// would report a file in place as not written.
WriteOutcome moveIntoPlaceUnlessTaken(TemporaryFile& temporary, const std::filesystem::path& target) {
    const std::string taken = "exists (--force overwrites it)";
    WriteOutcome outcome;
    outcome.inPlace = true;
    std::string& leftOver = outcome.reason;
    leftOver.assign("written, but its temporary name ").append(temporary.path()).append(" could not be removed: ");
    leftOver.reserve(leftOver.size() + 256);  // room for the reason
    if (link(temporary.path(), target.c_str()) == 0) {
        if (unlink(temporary.path()) != 0 && errno != ENOENT && unlink(temporary.path()) != 0 && errno != ENOENT)
            leftOver.append(std::strerror(errno));
        else
            leftOver.clear();
        temporary.forget();
        outcome.written = leftOver.empty();
        return outcome;
    }
    if (errno == EEXIST) return refused(taken);
    if (!noHardLinksHere(errno)) return refused(systemReason("cannot move into place"));
    if (renameNoReplace(temporary.path(), target.c_str()) != 0) {
        if (errno == EEXIST) return refused(taken);
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return refused(systemReason("cannot move into place"));
        struct stat status;
        if (lstat(target.c_str(), &status) == 0) return refused(taken);
        if (rename(temporary.path(), target.c_str()) != 0) return refused(systemReason("cannot move into place"));
    }
    temporary.forget();
    outcome.written = true;
    outcome.reason.clear();
    return outcome;
}

}  // namespace

// --- TemporaryFile -----------------------------------------------------------

TemporaryFile::TemporaryFile(const std::filesystem::path& target) {
    const std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    std::string name = target.filename().string();
    if (name.size() > kNameRoom) name.resize(kNameRoom);
    const std::string prefix = (directory / ("." + name + ".")).string();
    if (prefix.size() + kRandomLetters >= sizeof slots[0].path) {
        error_ = "cannot create a temporary file: path too long";
        return;
    }
    for (std::size_t i = 0; i < kSlots && slot_ < 0; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Claimed)) slot_ = static_cast<int>(i);
    }
    if (slot_ < 0) {
        error_ = "cannot create a temporary file: too many files being written at once";
        return;
    }
    fd_ = createRegistered(slots[slot_], prefix);
    if (fd_ < 0) {
        error_ = systemReason("cannot create a temporary file");
        slots[slot_].state.store(Free);
        slot_ = -1;
    }
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (slot_ < 0) return;
    unlink(slots[slot_].path);
    releaseSlot(slots[slot_]);
}

const char* TemporaryFile::path() const { return slot_ >= 0 ? slots[slot_].path : ""; }

bool TemporaryFile::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

void TemporaryFile::forget() {
    if (slot_ >= 0) releaseSlot(slots[slot_]);
    slot_ = -1;
}

// --- The handlers ------------------------------------------------------------

namespace {

// Waits for a file being created on another thread (it is Registered
// next), then unlinks every Registered name; each slot it takes stays with
// it (Removing), so that no name is unlinked twice by two threads.
void removeRegistered() {
    const int savedErrno = errno;
    while (creating.test()) {
    }
    for (Slot& slot : slots) {
        int expected = Registered;
        if (slot.state.compare_exchange_strong(expected, Removing)) unlink(slot.path);
    }
    errno = savedErrno;
}

}  // namespace

void removeTemporaryFilesAtExit() {
    stopping.store(true);
    removeRegistered();
}

void removeTemporaryFileNow() {
    removeRegistered();
    // The slots taken are given back: their names are gone.
    for (Slot& slot : slots) {
        int expected = Removing;
        if (!stopping.load()) slot.state.compare_exchange_strong(expected, Claimed);
    }
}

void installTemporaryFileCleanup() {
    for (int signalNumber : kCleanupSignals) {
        struct sigaction current {};
        // A signal ignored from the start (nohup, trap '' SIGNAL) stays so.
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == removeTemporariesAndRaise)
            continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndRaise;
        sigemptyset(&action.sa_mask);
        for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
        sigaction(signalNumber, &action, nullptr);
    }
    if (std::get_terminate() != removeTemporariesAndTerminate)
        previousTerminate = std::set_terminate(removeTemporariesAndTerminate);
}

// --- Writing -----------------------------------------------------------------

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, const WriteOptions& options) {
    const std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    struct stat existing;
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && !options.overwrite) return refused("exists (--force overwrites it)");
    const bool replacesFile = exists && S_ISREG(existing.st_mode);

    TemporaryFile temporary(target);
    if (temporary.fd() < 0) return refused(temporary.error());
    if (!writeAll(temporary.fd(), bytes)) return refused(systemReason("cannot write"));
    if (options.keepAttributes && replacesFile && !passAttributes(temporary.fd(), existing))
        return refused(systemReason("cannot set permissions"));
    if (options.durable && fsync(temporary.fd()) != 0) return refused(systemReason("cannot write"));
    if (!temporary.close()) return refused(systemReason("cannot write"));
    if (options.readBack && !holdsExactly(temporary.path(), bytes))
        return refused("the file written does not read back as built");

    // From here on nothing is allocated once the file is in place.
    WriteOutcome outcome;
    std::string notFlushed = "written, but its directory could not be flushed to the disk: ";
    notFlushed.reserve(notFlushed.size() + 256);
    if (options.overwrite) {
        if (rename(temporary.path(), target.c_str()) != 0) return refused(systemReason("cannot rename into place"));
        temporary.forget();
        outcome.written = outcome.inPlace = true;
    } else {
        outcome = moveIntoPlaceUnlessTaken(temporary, target);
        if (!outcome.inPlace) return outcome;
    }
    if (replacesFile) outcome.replacedLinks = existing.st_nlink;
    // The file is in place, and the old one (if any) gone: a directory that
    // cannot be flushed is told, but does not fail the write.
    if (options.durable && !flushDirectory(directory))
        outcome.warning = std::move(notFlushed.append(std::strerror(errno)));
    return outcome;
}
