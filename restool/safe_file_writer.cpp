#include "safe_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// The temporary file being written, for the signal handler: a fixed buffer,
// since the handler may only call async-signal-safe functions.
char pendingPath[4096];
volatile std::sig_atomic_t pendingActive = 0;

void removePendingAndRaise(int signalNumber) {
    removeTemporaryFileNow();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

mode_t creationMode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

bool writeAll(int fd, ByteView bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

WriteOutcome refused(std::string reason) {
    return WriteOutcome{false, std::move(reason)};
}

bool nameTaken(const std::filesystem::path& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// True when the file at `path` holds exactly `bytes`.
bool holdsExactly(const std::string& path, ByteView bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    std::vector<std::uint8_t> chunk(65536);
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            same = same && got == 0 && at == bytes.size();
            break;
        }
        const auto length = static_cast<std::size_t>(got);
        if (at + length > bytes.size() || std::memcmp(chunk.data(), bytes.data() + at, length) != 0) {
            same = false;
            break;
        }
        at += length;
    }
    close(fd);
    return same;
}

}  // namespace

void removeTemporaryFileNow() {
    if (pendingActive) unlink(pendingPath);
}

void installTemporaryFileCleanup() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(signalNumber, removePendingAndRaise);
}

WriteOutcome writeFileSafely(const std::filesystem::path& target, ByteView bytes, bool overwrite,
                             bool readBack) {
    if (!overwrite && nameTaken(target)) return refused("exists (--force overwrites it)");

    const std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    // A hidden name beside the target, unique through mkstemp's six letters.
    std::string hiddenName(1, '.');
    hiddenName.append(target.filename().string()).append(".XXXXXX");
    const std::string pattern = (directory / hiddenName).string();
    if (pattern.size() >= sizeof pendingPath) return refused("path too long");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    // The handler sees the name only once mkstemp has filled it in.
    const int fd = mkstemp(name.data());
    if (fd < 0) return refused(systemReason("cannot create a temporary file"));
    std::memcpy(pendingPath, name.data(), name.size());
    pendingActive = 1;
    const std::string temporary(name.data());

    auto abandon = [&](std::string reason) {
        unlink(temporary.c_str());
        pendingActive = 0;
        return refused(std::move(reason));
    };
    if (fchmod(fd, creationMode()) != 0) {
        const std::string reason = systemReason("cannot set permissions");
        close(fd);
        return abandon(reason);
    }
    if (!writeAll(fd, bytes)) {
        const std::string reason = systemReason("cannot write");
        close(fd);
        return abandon(reason);
    }
    if (close(fd) != 0) return abandon(systemReason("cannot write"));
    if (readBack && !holdsExactly(temporary, bytes))
        return abandon("the file written does not read back as built");

    if (overwrite) {
        if (rename(temporary.c_str(), target.c_str()) != 0) return abandon(systemReason("cannot rename into place"));
    } else {
        // link() refuses an existing name, so nothing that appeared since
        // the check above is replaced.
        if (link(temporary.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) return abandon("exists (--force overwrites it)");
            return abandon(systemReason("cannot move into place"));
        }
        unlink(temporary.c_str());
    }
    pendingActive = 0;
    return WriteOutcome{true, {}};
}
