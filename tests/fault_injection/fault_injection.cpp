// A test-only interposing library, loaded with LD_PRELOAD, that makes one
// call of the program fail the way the real call fails:
//
//   FAULT_INJECT_KIND    the kind of call, one of
//                          stdio:  fopen, fread, fwrite, fgetc, fseeko,
//                                  ftello, fclose
//                          files:  open (open, openat, creat and their 64
//                                  and fortified forms), read, pread, write,
//                                  pwrite, mmap, mkstemp (mkstemp, mkostemp,
//                                  mkstemps, mkostemps), link (link, linkat),
//                                  rename (rename, renameat, renameat2),
//                                  unlink (unlink, unlinkat, remove), close,
//                                  fchmod (fchmod, fchmodat, chmod), fchown
//                                  (fchown, fchownat, chown, lchown), fsync
//                                  (fsync, fdatasync), stat (stat, lstat,
//                                  fstat, fstatat), create (the calls of
//                                  open that may create a file: O_CREAT
//                                  or O_TMPFILE, and creat; each is an open
//                                  too, counted as both)
//                          memory: alloc (malloc, calloc, realloc,
//                                  reallocarray, aligned_alloc,
//                                  posix_memalign, memalign, valloc; operator
//                                  new and its aligned forms allocate through
//                                  malloc and aligned_alloc, so they throw
//                                  std::bad_alloc as under real exhaustion)
//   FAULT_INJECT_AT      k: the k-th call of that kind fails (counted from 1);
//                        k+: the k-th and every later one (memory that stays
//                        exhausted, a disk that stays full)
//   FAULT_INJECT_ERRNO   the errno of the failure instead of the kind's own
//                        (below): a number or a name such as EPERM, EXDEV or
//                        EOPNOTSUPP (a file system without hard links)
//   FAULT_INJECT_SHORT   when set and not empty, a failing read, pread, write
//                        or pwrite does not fail: it transfers half of the
//                        bytes asked for (at least one) and reports that
//                        count, without an error, as a pipe, a signal or a
//                        nearly full disk may
//   FAULT_INJECT_COUNTS  a path; at exit the number of calls of every kind is
//                        written there, one "<kind> <count>" line each
//   FAULT_INJECT_ACTION  instead of failing, the k-th call does something to
//                        the world just before it runs (once, also with k+),
//                        so that a race is met at one exact call:
//                          signal:NAME  the signal NAME (TERM, INT, HUP, QUIT,
//                                       PIPE, XFSZ, KILL, BUS, STOP) is raised
//                                       in the calling thread (STOP: the
//                                       process waits there for a SIGCONT)
//                          rename       FAULT_INJECT_PATH is renamed over
//                                       FAULT_INJECT_PATH2 (a link or a
//                                       directory swapped in)
//                          truncate:N   FAULT_INJECT_PATH is cut to N bytes
//                          exchange     FAULT_INJECT_PATH and FAULT_INJECT_PATH2
//                                       trade places in one step
//                                       (renameat2 RENAME_EXCHANGE): a
//                                       directory swapped for a link
//                        A failing action ends the program with status 125.
//
// An unknown kind or errno name ends the program at once with status 125
// and a line on standard error, so that a misspelt case cannot pass.
//
// What the failures look like: a failed stdio read or write returns short
// with the stream's error flag set, as after a failing read(2) or write(2);
// a failed seek or tell gives -1; a failed fclose or close still closes (as
// the real calls do when the final flush fails). Every other failed call
// does nothing and returns -1 (mmap: MAP_FAILED; the allocators: no memory;
// posix_memalign: the errno as its result). The default errno of each kind is
// in kKinds below.
//
// Which calls are counted: every call made through these symbols by the
// program and by the libraries it links (libstdc++'s operator new and
// std::filesystem among them), from any thread. The C library's calls to its
// own functions do not go through the symbols and are not seen: fopen's
// open, stdio's flushing write, mkstemp's open, the thread stacks' mmap. The
// allocators are the exception: the C library allocates through the
// interposable malloc, so its allocations (a FILE of fopen, a thread's
// storage) are counted and fail too.
//
// The counters are atomic, so the k-th call is one call even with several
// threads; counting takes no lock and allocates nothing, and a call that is
// made from a signal handler is counted as safely as any other.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

enum Kind {
    Fopen,
    Fread,
    Fwrite,
    Fgetc,
    Fseeko,
    Ftello,
    Fclose,
    Open,
    Read,
    Pread,
    Write,
    Pwrite,
    Mmap,
    Mkstemp,
    Link,
    Rename,
    Unlink,
    Close,
    Fchmod,
    Fchown,
    Fsync,
    Stat,
    Create,
    Alloc,
    kKindCount
};

struct KindInfo {
    const char* name;
    int error;  // errno of a failed call, unless FAULT_INJECT_ERRNO says otherwise
};

const KindInfo kKinds[kKindCount] = {
    {"fopen", EACCES},  {"fread", EIO},     {"fwrite", ENOSPC}, {"fgetc", EIO},      {"fseeko", ESPIPE},
    {"ftello", ESPIPE}, {"fclose", ENOSPC}, {"open", EACCES},   {"read", EIO},       {"pread", EIO},
    {"write", ENOSPC},  {"pwrite", ENOSPC}, {"mmap", ENOMEM},   {"mkstemp", EACCES}, {"link", EACCES},
    {"rename", EACCES}, {"unlink", EACCES}, {"close", EIO},     {"fchmod", EPERM},   {"fchown", EPERM},
    {"fsync", EIO},     {"stat", EIO},      {"create", EACCES}, {"alloc", ENOMEM},
};

struct ErrnoName {
    const char* name;
    int value;
};

const ErrnoName kErrnoNames[] = {
    {"EPERM", EPERM},     {"ENOENT", ENOENT},   {"EINTR", EINTR},         {"EIO", EIO},
    {"EBADF", EBADF},     {"EAGAIN", EAGAIN},   {"ENOMEM", ENOMEM},       {"EACCES", EACCES},
    {"EFAULT", EFAULT},   {"EBUSY", EBUSY},     {"EEXIST", EEXIST},       {"EXDEV", EXDEV},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},   {"EINVAL", EINVAL},       {"ENFILE", ENFILE},
    {"EMFILE", EMFILE},   {"ETXTBSY", ETXTBSY}, {"EFBIG", EFBIG},         {"ENOSPC", ENOSPC},
    {"ESPIPE", ESPIPE},   {"EROFS", EROFS},     {"EMLINK", EMLINK},       {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOSYS", ENOSYS},   {"ELOOP", ELOOP},     {"EOVERFLOW", EOVERFLOW}, {"EOPNOTSUPP", EOPNOTSUPP},
    {"ENOTSUP", ENOTSUP}, {"EDQUOT", EDQUOT},   {"ESTALE", ESTALE},
};

// Set once, before main, by arm(); read by every thread afterwards.
std::atomic<bool> armed{false};
int faultKind = -1;
unsigned long faultAt = 0;
bool faultPersists = false;
int faultErrno = 0;  // 0: the kind's own
bool faultShort = false;
const char* countsPath = nullptr;
std::atomic<unsigned long> calls[kKindCount] = {};

enum class Action { None, Signal, Rename, Truncate, Exchange };
Action action = Action::None;
int actionSignal = 0;
long long actionSize = 0;
const char* actionPath = nullptr;
const char* actionPath2 = nullptr;

[[noreturn]] void actionFailed(const char* what) {
    char line[256];
    const int length =
        std::snprintf(line, sizeof line, "fault injection: the action failed: %s: %s\n", what, std::strerror(errno));
    if (length > 0) {
        [[maybe_unused]] const ssize_t ignored =
            ::syscall(SYS_write, STDERR_FILENO, line, static_cast<std::size_t>(length));
    }
    _exit(125);
}

// The action, through the system calls themselves, so that it is not
// counted as one of the program's calls.
void act() {
    switch (action) {
    case Action::None: return;
    case Action::Signal:
        if (::raise(actionSignal) != 0) actionFailed("raise");
        return;
    case Action::Rename:
        if (::syscall(SYS_renameat, AT_FDCWD, actionPath, AT_FDCWD, actionPath2) != 0) actionFailed(actionPath);
        return;
    case Action::Truncate:
        if (::syscall(SYS_truncate, actionPath, static_cast<off_t>(actionSize)) != 0) actionFailed(actionPath);
        return;
    case Action::Exchange:
        if (::syscall(SYS_renameat2, AT_FDCWD, actionPath, AT_FDCWD, actionPath2, 2u /* RENAME_EXCHANGE */) != 0)
            actionFailed(actionPath);
        return;
    }
}

// Counts a call of `kind`; true when this is a call that fails. With an
// action, the chosen call runs it and then goes on as a real call.
bool failsNow(Kind kind) {
    if (!armed.load(std::memory_order_relaxed)) return false;
    const unsigned long ordinal = calls[kind].fetch_add(1, std::memory_order_relaxed) + 1;
    if (faultKind != kind) return false;
    if (action != Action::None) {
        if (ordinal == faultAt) act();
        return false;
    }
    return faultPersists ? ordinal >= faultAt : ordinal == faultAt;
}

int errorOf(Kind kind) { return faultErrno != 0 ? faultErrno : kKinds[kind].error; }

// Sets errno for a failed call of `kind` and gives `result`.
template <typename Result>
Result failed(Kind kind, Result result) {
    errno = errorOf(kind);
    return result;
}

// The length a short transfer asks the real call for: half, at least one.
std::size_t shortened(std::size_t count) { return count > 1 ? count / 2 : count; }

void markError(std::FILE* stream, Kind kind) {
    stream->_flags |= _IO_ERR_SEEN;  // what ferror() looks at (glibc)
    errno = errorOf(kind);
}

// The next definition of `name` after this library, looked up once. The
// lookup may allocate, which the allocators below survive.
template <typename Function>
Function next(std::atomic<void*>& cache, const char* name) {
    void* found = cache.load(std::memory_order_relaxed);
    if (found == nullptr) {
        found = dlsym(RTLD_NEXT, name);
        cache.store(found, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function>(found);
}

// REAL(name, type): the real `name`, of function type `type`. The cache is
// constant-initialized, so no guard (and no lock) is taken on the way.
#define REAL(name, type)                          \
    ([]() {                                       \
        static std::atomic<void*> cache{nullptr}; \
        return next<type>(cache, #name);          \
    }())

[[noreturn]] void refuseSetting(const char* variable, const char* value) {
    char line[256];
    const int length = std::snprintf(line, sizeof line, "fault injection: %s=%s is not understood\n", variable, value);
    if (length > 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
    }
    _exit(125);
}

int parseErrno(const char* value) {
    for (const ErrnoName& known : kErrnoNames) {
        if (std::strcmp(value, known.name) == 0) return known.value;
    }
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || number <= 0 || number > 4095) refuseSetting("FAULT_INJECT_ERRNO", value);
    return static_cast<int>(number);
}

struct SignalName {
    const char* name;
    int value;
};

const SignalName kSignalNames[] = {
    {"TERM", SIGTERM}, {"INT", SIGINT},   {"HUP", SIGHUP}, {"QUIT", SIGQUIT}, {"PIPE", SIGPIPE},
    {"XFSZ", SIGXFSZ}, {"KILL", SIGKILL}, {"BUS", SIGBUS}, {"STOP", SIGSTOP},
};

void parseAction(const char* value) {
    if (value == nullptr || *value == '\0') return;
    actionPath = std::getenv("FAULT_INJECT_PATH");
    actionPath2 = std::getenv("FAULT_INJECT_PATH2");
    if (std::strncmp(value, "signal:", 7) == 0) {
        for (const SignalName& known : kSignalNames) {
            if (std::strcmp(value + 7, known.name) == 0) actionSignal = known.value;
        }
        if (actionSignal == 0) refuseSetting("FAULT_INJECT_ACTION", value);
        action = Action::Signal;
    } else if (std::strcmp(value, "rename") == 0) {
        if (actionPath == nullptr || actionPath2 == nullptr) refuseSetting("FAULT_INJECT_ACTION", value);
        action = Action::Rename;
    } else if (std::strcmp(value, "exchange") == 0) {
        if (actionPath == nullptr || actionPath2 == nullptr) refuseSetting("FAULT_INJECT_ACTION", value);
        action = Action::Exchange;
    } else if (std::strncmp(value, "truncate:", 9) == 0) {
        char* end = nullptr;
        actionSize = std::strtoll(value + 9, &end, 10);
        if (end == value + 9 || *end != '\0' || actionSize < 0 || actionPath == nullptr)
            refuseSetting("FAULT_INJECT_ACTION", value);
        action = Action::Truncate;
    } else {
        refuseSetting("FAULT_INJECT_ACTION", value);
    }
}

__attribute__((constructor)) void arm() {
    const char* kind = std::getenv("FAULT_INJECT_KIND");
    const char* at = std::getenv("FAULT_INJECT_AT");
    const char* error = std::getenv("FAULT_INJECT_ERRNO");
    const char* shortTransfer = std::getenv("FAULT_INJECT_SHORT");
    countsPath = std::getenv("FAULT_INJECT_COUNTS");
    if (kind != nullptr && *kind != '\0') {
        for (int i = 0; i < kKindCount; ++i) {
            if (std::strcmp(kind, kKinds[i].name) == 0) faultKind = i;
        }
        if (faultKind < 0) refuseSetting("FAULT_INJECT_KIND", kind);
    }
    if (at != nullptr) {
        char* end = nullptr;
        faultAt = std::strtoul(at, &end, 10);
        faultPersists = *end == '+';
        if (end == at || (*end != '\0' && std::strcmp(end, "+") != 0)) refuseSetting("FAULT_INJECT_AT", at);
    }
    if (error != nullptr && *error != '\0') faultErrno = parseErrno(error);
    faultShort = shortTransfer != nullptr && *shortTransfer != '\0';
    parseAction(std::getenv("FAULT_INJECT_ACTION"));
    armed.store(true, std::memory_order_relaxed);
}

// Written with write(2), after the program's own streams are gone.
__attribute__((destructor)) void reportCounts() {
    armed.store(false, std::memory_order_relaxed);
    if (countsPath == nullptr) return;
    const int fd = ::open(countsPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    for (int i = 0; i < kKindCount; ++i) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%s %lu\n", kKinds[i].name, calls[i].load());
        if (::write(fd, line, static_cast<std::size_t>(length)) != length) break;
    }
    ::close(fd);
}

// The mode argument of an open that creates.
mode_t modeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

bool creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

using OpenFunction = int (*)(const char*, int, ...);
using OpenatFunction = int (*)(int, const char*, int, ...);

}  // namespace

extern "C" {

// stdio ---------------------------------------------------------------------

std::FILE* fopen(const char* path, const char* mode) {
    if (failsNow(Fopen)) return failed<std::FILE*>(Fopen, nullptr);
    return REAL(fopen, std::FILE * (*)(const char*, const char*))(path, mode);
}

std::FILE* fopen64(const char* path, const char* mode) {
    if (failsNow(Fopen)) return failed<std::FILE*>(Fopen, nullptr);
    return REAL(fopen64, std::FILE * (*)(const char*, const char*))(path, mode);
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    if (failsNow(Fread)) {
        markError(stream, Fread);
        return 0;
    }
    return REAL(fread, std::size_t(*)(void*, std::size_t, std::size_t, std::FILE*))(buffer, size, count, stream);
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    if (failsNow(Fwrite)) {
        markError(stream, Fwrite);
        return 0;
    }
    return REAL(fwrite, std::size_t(*)(const void*, std::size_t, std::size_t, std::FILE*))(buffer, size, count, stream);
}

int fgetc(std::FILE* stream) {
    if (failsNow(Fgetc)) {
        markError(stream, Fgetc);
        return EOF;
    }
    return REAL(fgetc, int (*)(std::FILE*))(stream);
}

int fseeko(std::FILE* stream, off_t offset, int whence) {
    if (failsNow(Fseeko)) return failed(Fseeko, -1);
    return REAL(fseeko, int (*)(std::FILE*, off_t, int))(stream, offset, whence);
}

off_t ftello(std::FILE* stream) {
    if (failsNow(Ftello)) return failed<off_t>(Ftello, -1);
    return REAL(ftello, off_t(*)(std::FILE*))(stream);
}

int fclose(std::FILE* stream) {
    const bool fails = failsNow(Fclose);
    const int result = REAL(fclose, int (*)(std::FILE*))(stream);
    // The final flush failed; the stream is closed all the same.
    return fails ? failed(Fclose, EOF) : result;
}

// Opening and creating --------------------------------------------------------

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (failsNow(Open)) return failed(Open, -1);
    if (creates(flags) && failsNow(Create)) return failed(Create, -1);
    return REAL(open, OpenFunction)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (failsNow(Open)) return failed(Open, -1);
    if (creates(flags) && failsNow(Create)) return failed(Create, -1);
    return REAL(open64, OpenFunction)(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (failsNow(Open)) return failed(Open, -1);
    if (creates(flags) && failsNow(Create)) return failed(Create, -1);
    return REAL(openat, OpenatFunction)(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (failsNow(Open)) return failed(Open, -1);
    if (creates(flags) && failsNow(Create)) return failed(Create, -1);
    return REAL(openat64, OpenatFunction)(directory, path, flags, mode);
}

// The forms _FORTIFY_SOURCE calls when no mode is given.
int __open_2(const char* path, int flags) {
    if (failsNow(Open)) return failed(Open, -1);
    return REAL(__open_2, int (*)(const char*, int))(path, flags);
}

int __open64_2(const char* path, int flags) {
    if (failsNow(Open)) return failed(Open, -1);
    return REAL(__open64_2, int (*)(const char*, int))(path, flags);
}

int __openat_2(int directory, const char* path, int flags) {
    if (failsNow(Open)) return failed(Open, -1);
    return REAL(__openat_2, int (*)(int, const char*, int))(directory, path, flags);
}

int __openat64_2(int directory, const char* path, int flags) {
    if (failsNow(Open)) return failed(Open, -1);
    return REAL(__openat64_2, int (*)(int, const char*, int))(directory, path, flags);
}

int creat(const char* path, mode_t mode) {
    if (failsNow(Open)) return failed(Open, -1);
    if (failsNow(Create)) return failed(Create, -1);
    return REAL(creat, int (*)(const char*, mode_t))(path, mode);
}

int creat64(const char* path, mode_t mode) {
    if (failsNow(Open)) return failed(Open, -1);
    if (failsNow(Create)) return failed(Create, -1);
    return REAL(creat64, int (*)(const char*, mode_t))(path, mode);
}

int mkstemp(char* pattern) {
    if (failsNow(Mkstemp)) return failed(Mkstemp, -1);
    return REAL(mkstemp, int (*)(char*))(pattern);
}

int mkstemp64(char* pattern) {
    if (failsNow(Mkstemp)) return failed(Mkstemp, -1);
    return REAL(mkstemp64, int (*)(char*))(pattern);
}

int mkostemp(char* pattern, int flags) {
    if (failsNow(Mkstemp)) return failed(Mkstemp, -1);
    return REAL(mkostemp, int (*)(char*, int))(pattern, flags);
}

int mkostemp64(char* pattern, int flags) {
    if (failsNow(Mkstemp)) return failed(Mkstemp, -1);
    return REAL(mkostemp64, int (*)(char*, int))(pattern, flags);
}

int mkstemps(char* pattern, int suffixLength) {
    if (failsNow(Mkstemp)) return failed(Mkstemp, -1);
    return REAL(mkstemps, int (*)(char*, int))(pattern, suffixLength);
}

int mkostemps(char* pattern, int suffixLength, int flags) {
    if (failsNow(Mkstemp)) return failed(Mkstemp, -1);
    return REAL(mkostemps, int (*)(char*, int, int))(pattern, suffixLength, flags);
}

// Reading and writing -----------------------------------------------------

ssize_t read(int fd, void* buffer, std::size_t count) {
    if (failsNow(Read)) {
        if (!faultShort) return failed<ssize_t>(Read, -1);
        count = shortened(count);
    }
    return REAL(read, ssize_t(*)(int, void*, std::size_t))(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
    if (failsNow(Pread)) {
        if (!faultShort) return failed<ssize_t>(Pread, -1);
        count = shortened(count);
    }
    return REAL(pread, ssize_t(*)(int, void*, std::size_t, off_t))(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, std::size_t count, off64_t offset) {
    if (failsNow(Pread)) {
        if (!faultShort) return failed<ssize_t>(Pread, -1);
        count = shortened(count);
    }
    return REAL(pread64, ssize_t(*)(int, void*, std::size_t, off64_t))(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, std::size_t count) {
    if (failsNow(Write)) {
        if (!faultShort) return failed<ssize_t>(Write, -1);
        count = shortened(count);
    }
    return REAL(write, ssize_t(*)(int, const void*, std::size_t))(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    if (failsNow(Pwrite)) {
        if (!faultShort) return failed<ssize_t>(Pwrite, -1);
        count = shortened(count);
    }
    return REAL(pwrite, ssize_t(*)(int, const void*, std::size_t, off_t))(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, std::size_t count, off64_t offset) {
    if (failsNow(Pwrite)) {
        if (!faultShort) return failed<ssize_t>(Pwrite, -1);
        count = shortened(count);
    }
    return REAL(pwrite64, ssize_t(*)(int, const void*, std::size_t, off64_t))(fd, buffer, count, offset);
}

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    if (failsNow(Mmap)) return failed(Mmap, MAP_FAILED);
    return REAL(mmap, void* (*)(void*, std::size_t, int, int, int, off_t))(address, length, protection, flags, fd,
                                                                           offset);
}

void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off64_t offset) {
    if (failsNow(Mmap)) return failed(Mmap, MAP_FAILED);
    return REAL(mmap64, void* (*)(void*, std::size_t, int, int, int, off64_t))(address, length, protection, flags, fd,
                                                                               offset);
}

int close(int fd) {
    const bool fails = failsNow(Close);
    const int result = REAL(close, int (*)(int))(fd);
    // As after a failed final write-back (NFS): the descriptor is gone all
    // the same.
    return fails ? failed(Close, -1) : result;
}

int fsync(int fd) {
    if (failsNow(Fsync)) return failed(Fsync, -1);
    return REAL(fsync, int (*)(int))(fd);
}

int fdatasync(int fd) {
    if (failsNow(Fsync)) return failed(Fsync, -1);
    return REAL(fdatasync, int (*)(int))(fd);
}

// Names -----------------------------------------------------------------------

int link(const char* existing, const char* created) {
    if (failsNow(Link)) return failed(Link, -1);
    return REAL(link, int (*)(const char*, const char*))(existing, created);
}

int linkat(int existingDirectory, const char* existing, int createdDirectory, const char* created, int flags) {
    if (failsNow(Link)) return failed(Link, -1);
    return REAL(linkat, int (*)(int, const char*, int, const char*, int))(existingDirectory, existing, createdDirectory,
                                                                          created, flags);
}

int rename(const char* from, const char* to) {
    if (failsNow(Rename)) return failed(Rename, -1);
    return REAL(rename, int (*)(const char*, const char*))(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (failsNow(Rename)) return failed(Rename, -1);
    return REAL(renameat, int (*)(int, const char*, int, const char*))(fromDirectory, from, toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    if (failsNow(Rename)) return failed(Rename, -1);
    return REAL(renameat2, int (*)(int, const char*, int, const char*, unsigned))(fromDirectory, from, toDirectory, to,
                                                                                  flags);
}

int unlink(const char* path) {
    if (failsNow(Unlink)) return failed(Unlink, -1);
    return REAL(unlink, int (*)(const char*))(path);
}

int unlinkat(int directory, const char* path, int flags) {
    if (failsNow(Unlink)) return failed(Unlink, -1);
    return REAL(unlinkat, int (*)(int, const char*, int))(directory, path, flags);
}

int remove(const char* path) {
    if (failsNow(Unlink)) return failed(Unlink, -1);
    return REAL(remove, int (*)(const char*))(path);
}

// Modes, owners and status ------------------------------------------------

int fchmod(int fd, mode_t mode) {
    if (failsNow(Fchmod)) return failed(Fchmod, -1);
    return REAL(fchmod, int (*)(int, mode_t))(fd, mode);
}

int fchmodat(int directory, const char* path, mode_t mode, int flags) {
    if (failsNow(Fchmod)) return failed(Fchmod, -1);
    return REAL(fchmodat, int (*)(int, const char*, mode_t, int))(directory, path, mode, flags);
}

int chmod(const char* path, mode_t mode) {
    if (failsNow(Fchmod)) return failed(Fchmod, -1);
    return REAL(chmod, int (*)(const char*, mode_t))(path, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (failsNow(Fchown)) return failed(Fchown, -1);
    return REAL(fchown, int (*)(int, uid_t, gid_t))(fd, owner, group);
}

int fchownat(int directory, const char* path, uid_t owner, gid_t group, int flags) {
    if (failsNow(Fchown)) return failed(Fchown, -1);
    return REAL(fchownat, int (*)(int, const char*, uid_t, gid_t, int))(directory, path, owner, group, flags);
}

int chown(const char* path, uid_t owner, gid_t group) {
    if (failsNow(Fchown)) return failed(Fchown, -1);
    return REAL(chown, int (*)(const char*, uid_t, gid_t))(path, owner, group);
}

int lchown(const char* path, uid_t owner, gid_t group) {
    if (failsNow(Fchown)) return failed(Fchown, -1);
    return REAL(lchown, int (*)(const char*, uid_t, gid_t))(path, owner, group);
}

int stat(const char* path, struct stat* status) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(stat, int (*)(const char*, struct stat*))(path, status);
}

int lstat(const char* path, struct stat* status) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(lstat, int (*)(const char*, struct stat*))(path, status);
}

int fstat(int fd, struct stat* status) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(fstat, int (*)(int, struct stat*))(fd, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(fstatat, int (*)(int, const char*, struct stat*, int))(directory, path, status, flags);
}

int stat64(const char* path, struct stat64* status) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(stat64, int (*)(const char*, struct stat64*))(path, status);
}

int lstat64(const char* path, struct stat64* status) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(lstat64, int (*)(const char*, struct stat64*))(path, status);
}

int fstat64(int fd, struct stat64* status) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(fstat64, int (*)(int, struct stat64*))(fd, status);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) {
    if (failsNow(Stat)) return failed(Stat, -1);
    return REAL(fstatat64, int (*)(int, const char*, struct stat64*, int))(directory, path, status, flags);
}

// Memory ----------------------------------------------------------------------
// malloc, calloc and realloc forward to glibc's own entry points, which
// dlsym itself may need; the rest are looked up.

void* malloc(std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return __libc_realloc(pointer, size);
}

void* reallocarray(void* pointer, std::size_t count, std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return REAL(reallocarray, void* (*)(void*, std::size_t, std::size_t))(pointer, count, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return REAL(aligned_alloc, void* (*)(std::size_t, std::size_t))(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return __libc_memalign(alignment, size);
}

void* valloc(std::size_t size) noexcept {
    if (failsNow(Alloc)) return failed<void*>(Alloc, nullptr);
    return REAL(valloc, void* (*)(std::size_t))(size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    if (failsNow(Alloc)) return errorOf(Alloc);  // the error is the result; errno is left alone
    return REAL(posix_memalign, int (*)(void**, std::size_t, std::size_t))(result, alignment, size);
}

}  // extern "C"
