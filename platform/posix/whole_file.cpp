#include "platform/whole_file.h"

#include "platform/shared/whole_read.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/shared/input_mappings.h"
#include "signal_owner.h"

namespace platform {

// The system's side of InputBytes: a mapping made and let go, known to the
// SIGBUS handler while it lives.
struct InputMapping {
    // The first `size` bytes of the open file `fd` mapped, or an empty
    // InputBytes when the system will not map it or no fault of it could
    // be caught.
    static InputBytes map(int fd, std::size_t size) {
        InputBytes bytes;
        if (size == 0 || !posix::inputFaultsHandled()) return bytes;
        void* const mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping == MAP_FAILED) return bytes;
        if (!shared::rememberInputMapping(mapping, size)) {
            munmap(mapping, size);
            return bytes;
        }
        // No read-around on a fault: a page touched is read alone
        // (readAhead reads more where more is wanted).
        madvise(mapping, size, MADV_RANDOM);
        bytes.mapping_ = static_cast<const std::uint8_t*>(mapping);
        bytes.mappingSize_ = size;
        // For copyOut; without it (no descriptor left), the mapping serves.
        // Its reads, too, read no more than they ask for.
        bytes.descriptor_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (bytes.descriptor_ >= 0) posix_fadvise(bytes.descriptor_, 0, 0, POSIX_FADV_RANDOM);
        return bytes;
    }

    // What stillHolds() looks at again: the path the mapped file was opened
    // by and the file's identity then.
    static void identify(InputBytes& bytes, const std::string& path, int fd) {
        struct stat status;
        if (!bytes.mapped() || fstat(fd, &status) != 0) return;
        bytes.path_ = path;
        bytes.device_ = static_cast<std::uint64_t>(status.st_dev);
        bytes.inode_ = static_cast<std::uint64_t>(status.st_ino);
    }

    static void unmap(InputBytes& bytes) {
        if (bytes.mapping_ == nullptr) return;
        shared::forgetInputMapping(bytes.mapping_);
        munmap(const_cast<std::uint8_t*>(bytes.mapping_), bytes.mappingSize_);
        bytes.closeFile();
        bytes.mapping_ = nullptr;
        bytes.mappingSize_ = 0;
    }
};

void InputBytes::unmap() { InputMapping::unmap(*this); }

void InputBytes::closeFile() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
}

bool InputBytes::stillHolds(std::uint64_t length) const {
    if (mapping_ == nullptr) return true;
    struct stat status;
    if (descriptor_ >= 0)
        return fstat(descriptor_, &status) == 0 && static_cast<std::uint64_t>(status.st_size) >= length;
    if (path_.empty()) return true;
    if (stat(path_.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (static_cast<std::uint64_t>(status.st_dev) != device_ || static_cast<std::uint64_t>(status.st_ino) != inode_)
        return true;
    return static_cast<std::uint64_t>(status.st_size) >= length;
}

void InputBytes::readAhead(std::size_t offset, std::size_t length) const {
    if (mapping_ == nullptr || readsAround_ || offset >= mappingSize_) return;
    // madvise takes whole pages: the range widened to the page it starts in.
    static const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t start = offset - offset % pageSize;
    const std::size_t end = offset + std::min(length, mappingSize_ - offset);
    madvise(const_cast<std::uint8_t*>(mapping_) + start, end - start, MADV_WILLNEED);
}

// The advice to read ahead (MADV_WILLNEED) reads into the page cache a 4
// KiB page at a time, and so do faults of a mapping advised MADV_RANDOM.
// The file then stays in the cache in 4 KiB pieces, which every later
// mapping of it faults in and lets go of a page at a time: touching all of
// a 62 MB archive so read took 11 ms here, and 0.3 ms once the cache held
// it in 2 MiB pieces (the munmap 4.8 ms and 0.1 ms). Faults of a mapping
// advised MADV_HUGEPAGE read 2 MiB pieces, and the next ones ahead.
void InputBytes::expectReadingMost() const {
    if (mapping_ == nullptr) return;
    void* const whole = const_cast<std::uint8_t*>(mapping_);
    if (madvise(whole, mappingSize_, MADV_HUGEPAGE) != 0) return;  // no large pages: readAhead keeps its advice
    madvise(whole, mappingSize_, MADV_NORMAL);                     // read-around again, no longer a page alone
    readsAround_ = true;
}

void InputBytes::doneWith(std::size_t offset, std::size_t length) const {
    if (mapping_ == nullptr || offset >= mappingSize_) return;
    // Only the pages wholly inside: a page shared with bytes not done with
    // stays.
    static const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t start = (offset + pageSize - 1) / pageSize * pageSize;
    const std::size_t end = (offset + std::min(length, mappingSize_ - offset)) / pageSize * pageSize;
    // The mapping is private and never written: its pages come back from
    // the file as they were.
    if (start < end) madvise(const_cast<std::uint8_t*>(mapping_) + start, end - start, MADV_DONTNEED);
}

namespace {

// The size of the open file `fd` when it is a regular file; -1 otherwise.
std::int64_t regularFileLength(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return status.st_size;
}

}  // namespace

std::size_t InputBytes::readThroughFile(std::size_t offset, std::span<std::uint8_t> into) const {
    if (descriptor_ < 0) return 0;
    return shared::readSome(descriptor_, true, offset, into.data(), into.size()).got;
}

namespace {

WholeRead readAll(int fd, std::int64_t length, std::uint64_t maxBytes, const StreamReach& reach) {
    const auto map = [](os::Handle handle, std::size_t size) {
        return InputMapping::map(static_cast<int>(handle), size);
    };
    return shared::readAll(fd, length, maxBytes, map, reach);
}

}  // namespace

WholeRead readWholeFile(const std::string& path, std::uint64_t maxBytes, const StreamReach& reach, Opening opening) {
    // A file found in a folder is opened without following a link and
    // without waiting (a FIFO swapped in opens at once), and read only when
    // what opened is a regular file; then it reads as any file does.
    const bool regularOnly = opening == Opening::RegularFileOnly;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NOFOLLOW | O_NONBLOCK : 0));
    if (fd < 0 && regularOnly && errno == ELOOP) return shared::failedRead(ReadFailure::NotRegularFile);
    if (fd < 0) return shared::failedRead(ReadFailure::CannotOpen, os::lastError());
    const os::OwnedHandle owned(fd);
    const std::int64_t length = regularFileLength(fd);
    if (regularOnly) {
        if (length < 0) return shared::failedRead(ReadFailure::NotRegularFile);
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return shared::failedRead(ReadFailure::CannotRead, os::lastError());
    }
    WholeRead read = readAll(fd, length, maxBytes, reach);
    InputMapping::identify(read.bytes, path, fd);
    return read;
}

WholeRead readWholeStandardInput(std::uint64_t maxBytes, const StreamReach& reach) {
    return readAll(STDIN_FILENO, -1, maxBytes, reach);
}

}  // namespace platform
