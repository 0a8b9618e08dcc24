#include "input_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "messages.h"
#include "safe_file_writer.h"

namespace {

// A page of a mapped file that cannot be read (the file was shortened
// after it was mapped, or the device failed) is a SIGBUS, not a read
// error.
void stopOnUnreadableMapping(int) { stopOnUnreadableInput(); }

// The size of the open regular file `stream`; -1 for anything else.
std::int64_t regularFileLength(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return status.st_size;
}

struct FileRead {
    std::size_t got = 0;  // bytes from the start that were read
    int error = 0;        // errno of a failed read; 0: none
};

// Reads the first `size` bytes of the file `fd` into `into`, unless the
// file ends first or a read fails.
FileRead readFromStart(int fd, std::uint8_t* into, std::size_t size) {
    FileRead read;
    while (read.got < size) {
        const ssize_t got = pread(fd, into + read.got, size - read.got, static_cast<off_t>(read.got));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) read.error = errno;
        if (got <= 0) break;
        read.got += static_cast<std::size_t>(got);
    }
    return read;
}

// The first `length` bytes of the regular file `stream` mapped, with the
// handler of unreadable pages in place; none when the system will not map
// it or the file already holds more (it is being written: read it then).
std::optional<InputBytes> mapUnlessGrowing(std::FILE* stream, std::size_t length) {
    std::optional<InputBytes> mapped = InputBytes::map(fileno(stream), length);
    if (!mapped) return std::nullopt;
    if (fseeko(stream, static_cast<off_t>(length), SEEK_SET) != 0 || std::fgetc(stream) != EOF) {
        std::clearerr(stream);
        return std::nullopt;
    }
    struct sigaction action {};
    action.sa_handler = stopOnUnreadableMapping;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
    return mapped;
}

std::string tooLarge(std::uint64_t maxBytes) {
    return "larger than the formats can address (more than " + std::to_string(maxBytes) + " bytes)";
}

}  // namespace

// The run ends as a container that cannot be read does, and takes no
// half-written output with it. Only async-signal-safe calls here.
void stopOnUnreadableInput() {
    removeTemporaryFilesAtExit();
    static const char message[] = "restool: an input file was shortened while it was read, or a read of it failed\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(static_cast<int>(ExitStatus::Unusable));
}

InputBytes& InputBytes::operator=(InputBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        buffer_ = std::move(other.buffer_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
    }
    return *this;
}

InputBytes::~InputBytes() { unmap(); }

void InputBytes::unmap() {
    if (mapping_ != nullptr) munmap(const_cast<std::uint8_t*>(mapping_), mappingSize_);
    mapping_ = nullptr;
    mappingSize_ = 0;
}

std::optional<InputBytes> InputBytes::map(int fd, std::size_t size) {
    if (size == 0) return std::nullopt;
    void* const mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) return std::nullopt;
    madvise(mapping, size, MADV_WILLNEED);
    InputBytes bytes;
    bytes.mapping_ = static_cast<const std::uint8_t*>(mapping);
    bytes.mappingSize_ = size;
    return bytes;
}

InputBytes::Buffer& InputBytes::buffer() {
    unmap();
    return buffer_;
}

std::optional<InputFile> readInputFile(const std::string& path, std::string& error, std::uint64_t maxBytes) {
    const bool standardInput = path == "-";
    // Closed on every way out, standard input aside.
    const auto closeUnlessStandardInput = [](std::FILE* opened) {
        if (opened != stdin) std::fclose(opened);
    };
    const std::unique_ptr<std::FILE, decltype(closeUnlessStandardInput)> owned(
        standardInput ? stdin : std::fopen(path.c_str(), "rb"), closeUnlessStandardInput);
    std::FILE* const stream = owned.get();
    if (stream == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    const std::int64_t length = standardInput ? -1 : regularFileLength(stream);
    if (length > 0 && static_cast<std::uint64_t>(length) > maxBytes) {
        error = tooLarge(maxBytes);
        return std::nullopt;
    }
    try {
        InputFile input{path, {}};
        // A regular file is mapped, unless it grows meanwhile.
        if (length > 0) {
            if (std::optional<InputBytes> mapped = mapUnlessGrowing(stream, static_cast<std::size_t>(length))) {
                input.bytes = std::move(*mapped);
                return input;
            }
        }
        // Otherwise a regular file is read straight into a buffer of its
        // size; anything else (a pipe, a terminal, a file that grows
        // meanwhile) in chunks after that, up to one byte past the most
        // that is taken.
        InputBytes::Buffer& buffer = input.bytes.buffer();
        bool readFailed = false;
        int readErrno = 0;
        bool wholeFile = true;
        if (length > 0) {
            buffer.resize(static_cast<std::size_t>(length));
            const FileRead read = readFromStart(fileno(stream), buffer.data(), buffer.size());
            buffer.resize(read.got);
            readFailed = read.error != 0;
            readErrno = read.error;
            wholeFile = read.got == static_cast<std::size_t>(length) &&
                        fseeko(stream, static_cast<off_t>(read.got), SEEK_SET) == 0;
        }
        if (!readFailed && wholeFile) {
            std::uint8_t chunk[65536];
            std::size_t got = 0;
            while (buffer.size() <= maxBytes &&
                   (got = std::fread(chunk, 1, std::min<std::uint64_t>(sizeof chunk, maxBytes + 1 - buffer.size()),
                                     stream)) > 0)
                buffer.insert(buffer.end(), chunk, chunk + got);
            if (std::ferror(stream) != 0) {
                readFailed = true;
                readErrno = errno;
            }
        }
        if (readFailed) {
            error = std::string("cannot read: ") + std::strerror(readErrno);
            return std::nullopt;
        }
        if (buffer.size() > maxBytes) {
            error = tooLarge(maxBytes);
            return std::nullopt;
        }
        return input;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return std::nullopt;
    }
}
