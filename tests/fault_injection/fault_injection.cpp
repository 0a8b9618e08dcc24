// A test-only interposing library, loaded with LD_PRELOAD, that makes one
// call of the program fail the way the real call fails:
//
//   FAULT_INJECT_KIND    fopen, fread, fwrite, fgetc, fseeko, ftello, fclose
//                        or alloc (malloc, calloc and realloc; operator new
//                        allocates through malloc, so it fails as well)
//   FAULT_INJECT_AT      k: the k-th call of that kind fails (counted from 1);
//                        k+: the k-th and every later one (memory that stays
//                        exhausted)
//   FAULT_INJECT_COUNTS  a path; at exit the number of calls of every kind is
//                        written there, one "<kind> <count>" line each
//
// A failed read or write returns short with the stream's error flag set, as
// after a failing read(2) or write(2); a failed seek or tell gives -1; a
// failed fclose still closes the stream. errno is set as the real call sets
// it. Only the program's own calls (and, for allocation, those libc makes
// through its interposable malloc) are seen: stdio's internal calls are not.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

enum Kind { Fopen, Fread, Fwrite, Fgetc, Fseeko, Ftello, Fclose, Alloc, kKinds };
const char* const kKindNames[kKinds] = {"fopen",  "fread",  "fwrite", "fgetc",
                                        "fseeko", "ftello", "fclose", "alloc"};

// Plain statics, set before main: the programs are single-threaded.
bool armed = false;
int faultKind = -1;
unsigned long faultAt = 0;
bool faultPersists = false;
unsigned long calls[kKinds] = {};
const char* countsPath = nullptr;

// Counts a call of `kind`; true when this is the call that fails.
bool failsNow(Kind kind) {
    if (!armed) return false;
    ++calls[kind];
    if (faultKind != kind) return false;
    return faultPersists ? calls[kind] >= faultAt : calls[kind] == faultAt;
}

void markError(std::FILE* stream, int error) {
    stream->_flags |= _IO_ERR_SEEN;  // what ferror() looks at (glibc)
    errno = error;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void arm() {
    const char* kind = std::getenv("FAULT_INJECT_KIND");
    const char* at = std::getenv("FAULT_INJECT_AT");
    countsPath = std::getenv("FAULT_INJECT_COUNTS");
    for (int i = 0; kind != nullptr && i < kKinds; ++i) {
        if (std::strcmp(kind, kKindNames[i]) == 0) faultKind = i;
    }
    if (at != nullptr) {
        char* end = nullptr;
        faultAt = std::strtoul(at, &end, 10);
        faultPersists = *end == '+';
    }
    armed = true;
}

// Written with write(2), after the program's own streams are gone.
__attribute__((destructor)) void reportCounts() {
    armed = false;
    if (countsPath == nullptr) return;
    const int fd = open(countsPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    for (int i = 0; i < kKinds; ++i) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%s %lu\n", kKindNames[i], calls[i]);
        if (write(fd, line, static_cast<std::size_t>(length)) != length) break;
    }
    close(fd);
}

}  // namespace

extern "C" {

std::FILE* fopen(const char* path, const char* mode) {
    if (failsNow(Fopen)) {
        errno = EACCES;
        return nullptr;
    }
    static const auto real = next<std::FILE* (*)(const char*, const char*)>("fopen");
    return real(path, mode);
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    if (failsNow(Fread)) {
        markError(stream, EIO);
        return 0;
    }
    static const auto real = next<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread");
    return real(buffer, size, count, stream);
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    if (failsNow(Fwrite)) {
        markError(stream, ENOSPC);
        return 0;
    }
    static const auto real =
        next<std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*)>("fwrite");
    return real(buffer, size, count, stream);
}

int fgetc(std::FILE* stream) {
    if (failsNow(Fgetc)) {
        markError(stream, EIO);
        return EOF;
    }
    static const auto real = next<int (*)(std::FILE*)>("fgetc");
    return real(stream);
}

int fseeko(std::FILE* stream, off_t offset, int whence) {
    if (failsNow(Fseeko)) {
        errno = ESPIPE;
        return -1;
    }
    static const auto real = next<int (*)(std::FILE*, off_t, int)>("fseeko");
    return real(stream, offset, whence);
}

off_t ftello(std::FILE* stream) {
    if (failsNow(Ftello)) {
        errno = ESPIPE;
        return -1;
    }
    static const auto real = next<off_t (*)(std::FILE*)>("ftello");
    return real(stream);
}

int fclose(std::FILE* stream) {
    const bool fails = failsNow(Fclose);
    static const auto real = next<int (*)(std::FILE*)>("fclose");
    const int result = real(stream);
    if (!fails) return result;
    errno = ENOSPC;  // the final flush failed; the stream is closed all the same
    return EOF;
}

// The allocators forward to glibc's own entry points, which dlsym itself
// may need.
void* malloc(std::size_t size) noexcept {
    if (failsNow(Alloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (failsNow(Alloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    if (failsNow(Alloc)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, size);
}

}  // extern "C"
