// A program that makes two calls of one kind, for the tests of the
// fault-injection library itself: `fault_probe KIND` in a directory that
// holds "data.bin" (8 bytes), "a1", "a2" (files to rename or remove) prints
// one line per call: "ok", "short N" (N of the 8 bytes asked for moved) or
// "failed: <strerror>" ("failed: bad_alloc" for operator new; "still open"
// for a close that failed and left its descriptor open). Only the
// probed call is of its kind; the calls around it are of other kinds, and
// nothing allocates after the table of calls is built but the probed
// allocations: the two probed calls are the last two of their kind.
//
// `fault_probe threads` makes 4 threads allocate 20000 times each, and
// prints the number of allocations that failed.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kAsked = 8;  // bytes each read or write asks for

// What a probed call gave: a count of bytes moved, 0 for success, or -1
// with errno set.
using Call = std::function<long(int attempt)>;

int openData(int flags = O_RDWR) { return ::open("data.bin", flags); }

std::FILE* openStream() { return std::fopen("data.bin", "r+b"); }

long fromStream(std::FILE* stream, bool failed) {
    const int error = errno;
    std::fclose(stream);
    errno = error;
    return failed ? -1 : 0;
}

const std::map<std::string, Call>& calls() {
    static char buffer[kAsked];
    static const std::map<std::string, Call> table = {
        {"fopen",
         [](int) -> long {
             std::FILE* stream = openStream();
             return stream == nullptr ? -1 : fromStream(stream, false);
         }},
        {"fread",
         [](int) -> long {
             std::FILE* stream = openStream();
             return fromStream(stream, std::fread(buffer, 1, kAsked, stream) != kAsked);
         }},
        {"fwrite",
         [](int) -> long {
             std::FILE* stream = openStream();
             return fromStream(stream, std::fwrite("12345678", 1, kAsked, stream) != kAsked);
         }},
        {"fgetc",
         [](int) -> long {
             std::FILE* stream = openStream();
             return fromStream(stream, std::fgetc(stream) == EOF);
         }},
        {"fseeko",
         [](int) -> long {
             std::FILE* stream = openStream();
             return fromStream(stream, fseeko(stream, 4, SEEK_SET) != 0);
         }},
        {"ftello",
         [](int) -> long {
             std::FILE* stream = openStream();
             return fromStream(stream, ftello(stream) < 0);
         }},
        {"fclose", [](int) -> long { return std::fclose(openStream()) == 0 ? 0 : -1; }},
        {"open",
         [](int) -> long {
             const int fd = openData();
             if (fd >= 0) ::close(fd);
             return fd < 0 ? -1 : 0;
         }},
        {"read",
         [](int) -> long {
             const int fd = openData();
             const long got = ::read(fd, buffer, kAsked);
             const int error = errno;
             ::close(fd);
             errno = error;
             return got;
         }},
        {"pread",
         [](int) -> long {
             const int fd = openData();
             const long got = ::pread(fd, buffer, kAsked, 0);
             const int error = errno;
             ::close(fd);
             errno = error;
             return got;
         }},
        {"write",
         [](int) -> long {
             const int fd = openData();
             const long wrote = ::write(fd, "12345678", kAsked);
             const int error = errno;
             ::close(fd);
             errno = error;
             return wrote;
         }},
        {"pwrite",
         [](int) -> long {
             const int fd = openData();
             const long wrote = ::pwrite(fd, "12345678", kAsked, 0);
             const int error = errno;
             ::close(fd);
             errno = error;
             return wrote;
         }},
        {"mmap",
         [](int) -> long {
             const int fd = openData(O_RDONLY);
             void* const mapped = ::mmap(nullptr, kAsked, PROT_READ, MAP_PRIVATE, fd, 0);
             const int error = errno;
             ::close(fd);
             if (mapped != MAP_FAILED) ::munmap(mapped, kAsked);
             errno = error;
             return mapped == MAP_FAILED ? -1 : 0;
         }},
        {"mkstemp",
         [](int) -> long {
             char name[] = "tmp.XXXXXX";
             const int fd = ::mkstemp(name);
             if (fd >= 0) ::close(fd);
             return fd < 0 ? -1 : 0;
         }},
        {"link", [](int attempt) -> long { return ::link("data.bin", attempt == 1 ? "l1" : "l2"); }},
        {"rename",
         [](int attempt) -> long {
             return attempt == 1 ? ::rename("a1", "a1.renamed") : ::rename("a2", "a2.renamed");
         }},
        {"unlink", [](int attempt) -> long { return ::unlink(attempt == 1 ? "a1" : "a2"); }},
        {"close",
         [](int) -> long {
             const int fd = openData();
             const int result = ::close(fd);
             const int error = errno;
             if (::fcntl(fd, F_GETFD) != -1) return -3;  // a failed close still closes
             errno = error;
             return result;
         }},
        {"fchmod",
         [](int) -> long {
             const int fd = openData();
             const int result = ::fchmod(fd, 0600);
             const int error = errno;
             ::close(fd);
             errno = error;
             return result;
         }},
        {"fchown",
         [](int) -> long {
             const int fd = openData();
             const int result = ::fchown(fd, getuid(), getgid());
             const int error = errno;
             ::close(fd);
             errno = error;
             return result;
         }},
        {"fsync",
         [](int) -> long {
             const int fd = openData();
             const int result = ::fsync(fd);
             const int error = errno;
             ::close(fd);
             errno = error;
             return result;
         }},
        {"stat",
         [](int) -> long {
             struct stat status;
             return ::lstat("data.bin", &status);
         }},
        {"create",
         [](int attempt) -> long {
             // An open of data.bin before it, which creates nothing, is no
             // call of this kind.
             const int plain = openData(O_RDONLY);
             if (plain >= 0) ::close(plain);
             const int fd = ::open(attempt == 1 ? "c1" : "c2", O_WRONLY | O_CREAT, 0600);
             if (fd < 0) return -1;
             ::close(fd);
             return 0;
         }},
        {"alloc",
         [](int) -> long {
             try {
                 // A call, not a new-expression, which the compiler may
                 // leave out along with its delete.
                 ::operator delete(::operator new(64));
                 return 0;
             } catch (const std::bad_alloc&) {
                 return -2;
             }
         }},
    };
    return table;
}

int probeThreads() {
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    std::vector<int> failures(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&failures, t] {
                for (int i = 0; i < kEach; ++i) {
                    void* block = std::malloc(16);
                    if (block == nullptr) ++failures[t];
                    std::free(block);
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    int total = 0;
    for (const int count : failures) total += count;
    std::printf("%d failed\n", total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    static char outputBuffer[4096];  // so that printing allocates nothing
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    const std::string kind = argv[1];
    if (kind == "threads") return probeThreads();
    const auto call = calls().find(kind);  // the table is built here
    if (call == calls().end()) return 2;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        errno = 0;
        const long result = call->second(attempt);
        if (result == -2) {
            std::printf("failed: bad_alloc\n");
        } else if (result == -3) {
            std::printf("still open\n");
        } else if (result < 0) {
            std::printf("failed: %s\n", std::strerror(errno));
        } else if (result > 0 && static_cast<std::size_t>(result) < kAsked) {
            std::printf("short %ld\n", result);
        } else {
            std::printf("ok\n");
        }
    }
    return 0;
}
