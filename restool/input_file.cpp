#include "input_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "format_detection.h"

namespace {

// The size of the open regular file `stream`; -1 for anything else.
std::int64_t regularFileLength(std::FILE* stream) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return status.st_size;
}

// Asks for the buffer's memory in huge pages where the system gives them
// on request: a large container then costs a few hundred page faults
// instead of one per 4 KiB.
void adviseHugePages(std::uint8_t* buffer, std::size_t size) {
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct StretchRead {
    std::size_t got = 0;  // bytes from the start that were read
    int error = 0;        // errno of a failed read; 0: none
};

// Reads `stretch` (at `offset` in the file) whole, unless the file ends
// first or a read fails.
StretchRead readStretch(int fd, std::uint8_t* stretch, std::size_t size, std::size_t offset) {
    StretchRead read;
    while (read.got < size) {
        const ssize_t got = pread(fd, stretch + read.got, size - read.got, static_cast<off_t>(offset + read.got));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) read.error = errno;
        if (got <= 0) break;
        read.got += static_cast<std::size_t>(got);
    }
    return read;
}

// Fills `buffer` from the start of the file `fd`, in up to `readers`
// stretches of at least 8 MiB read side by side (copying from the page
// cache is most of the time of reading a large file). Gives how far the
// file was read without a gap: a file that shrinks meanwhile ends there.
StretchRead readStretches(int fd, InputBytes& buffer, unsigned readers) {
    constexpr std::size_t kLeast = 8 * 1024 * 1024;
    const std::size_t parts = std::clamp<std::size_t>(buffer.size() / kLeast, 1, std::max(readers, 1u));
    const std::size_t each = buffer.size() / parts;
    std::vector<StretchRead> reads(parts);
    auto readPart = [&](std::size_t part) {
        const std::size_t offset = part * each;
        const std::size_t size = part + 1 == parts ? buffer.size() - offset : each;
        reads[part] = readStretch(fd, buffer.data() + offset, size, offset);
    };
    std::vector<std::thread> threads;
    std::size_t part = 1;
    try {
        for (; part < parts; ++part) threads.emplace_back(readPart, part);
    } catch (const std::system_error&) {
        // The parts without a thread are read here.
    }
    for (std::size_t rest = part; rest < parts; ++rest) readPart(rest);
    readPart(0);
    for (std::thread& thread : threads) thread.join();

    StretchRead whole;
    for (std::size_t i = 0; i < parts; ++i) {
        whole.got += reads[i].got;
        if (reads[i].error != 0 && whole.error == 0) whole.error = reads[i].error;
        const std::size_t size = i + 1 == parts ? buffer.size() - i * each : each;
        if (reads[i].got < size) break;
    }
    return whole;
}

}  // namespace

std::optional<InputFile> readInputFile(const std::string& path, std::string& error, unsigned readers) {
    const bool standardInput = path == "-";
    std::FILE* stream = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    InputFile input{path, {}};
    // A regular file is read straight into a buffer of its size, in large
    // reads side by side; anything else (a pipe, a terminal, a file that
    // grows meanwhile) in chunks after that.
    const std::int64_t length = standardInput ? -1 : regularFileLength(stream);
    bool readFailed = false;
    int readErrno = 0;
    bool wholeFile = true;
    if (length > 0) {
        input.bytes.reserve(static_cast<std::size_t>(length));
        adviseHugePages(input.bytes.data(), input.bytes.capacity());
        input.bytes.resize(static_cast<std::size_t>(length));
        const StretchRead read = readStretches(fileno(stream), input.bytes, readers);
        input.bytes.resize(read.got);
        readFailed = read.error != 0;
        readErrno = read.error;
        wholeFile = read.got == static_cast<std::size_t>(length) &&
                    fseeko(stream, static_cast<off_t>(read.got), SEEK_SET) == 0;
    }
    if (!readFailed && wholeFile) {
        std::uint8_t chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
            input.bytes.insert(input.bytes.end(), chunk, chunk + got);
        if (std::ferror(stream) != 0) {
            readFailed = true;
            readErrno = errno;
        }
    }
    if (!standardInput) std::fclose(stream);
    if (readFailed) {
        error = std::string("cannot read: ") + std::strerror(readErrno);
        return std::nullopt;
    }
    return input;
}

std::optional<OpenedContainer> openContainer(const std::string& path,
                                             std::optional<ContainerFormat> format,
                                             std::string& error, unsigned readers) {
    std::optional<InputFile> input = readInputFile(path, error, readers);
    if (!input) return std::nullopt;
    const ByteView bytes(input->bytes);
    DetectedRead found = format ? DetectedRead{format, readContainer(*format, bytes)} : readDetected(path, bytes);
    if (!found.format) {
        error = "not a resource file, archive or volume index";
        return std::nullopt;
    }
    if (!found.read.container) {
        error = std::string("damaged ") + formatDescription(*found.format) + ": " + found.read.error;
        return std::nullopt;
    }
    return OpenedContainer{std::move(*input), std::move(*found.read.container)};
}
