// Which signals restool takes for itself, and when, in-process: a SIGBUS
// is a mapped input that was shortened only when the fault lies inside one
// of the input mappings that are alive; any other SIGBUS (a bug, another
// mapping, a signal sent) ends the process as SIGBUS does. A temporary
// file that its owner removes is given up before its name is unlinked, so
// that a handler never unlinks that name again once it may be someone
// else's.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "input_file.h"
#include "safe_file_writer.h"
#include "support/restool_fixtures.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

// --- unlinkat(2), watched -----------------------------------------------------
//
// Every unlinkat of this test program goes to the real one. Once armed with
// a name, the first unlinkat of exactly that name (in its directory) then
// runs `afterUnlink` with the temporary's path (once): the moment at which
// the name is gone but its owner has not yet said so.
namespace {
char watchedPath[4096];
const char* watchedName = watchedPath;
std::atomic<bool> watching{false};
void (*afterUnlink)(const char* path) = nullptr;
}  // namespace

extern "C" int unlinkat(int directory, const char* name, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    static const auto real = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = real(directory, name, flags);
    const int savedErrno = errno;
    if (watching.load() && std::strcmp(name, watchedName) == 0 && watching.exchange(false)) afterUnlink(watchedPath);
    errno = savedErrno;
    return result;
}

namespace {

void watchUnlink(const char* path, void (*then)(const char*)) {
    std::strncpy(watchedPath, path, sizeof watchedPath - 1);
    const char* const slash = std::strrchr(watchedPath, '/');
    watchedName = slash != nullptr ? slash + 1 : watchedPath;
    afterUnlink = then;
    watching.store(true);
}

// Another program takes the name that was just freed, and a SIGTERM comes.
void anotherFileThenSignal(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "theirs", 6) != 6 || close(fd) != 0) std::_Exit(20);
    raise(SIGTERM);
}

// The owner of a temporary file removes it; a signal that arrives right
// after the unlink must not remove a file that has taken the name since.
TEST(RestoolSignalsDeathTest, RemovedTemporaryIsNotUnlinkedAgainByAHandler) {
    ScratchDir dir;
    EXPECT_EXIT(
        {
            installTemporaryFileCleanup();
            {
                TemporaryFile temporary(dir / "A.BIN");
                if (!temporary.created()) std::_Exit(10);
                watchUnlink(temporary.path(), anotherFileThenSignal);
            }
            std::_Exit(11);  // not reached: SIGTERM ends the process
        },
        testing::KilledBySignal(SIGTERM), "");
    const Files left = snapshot(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->first.starts_with(".A.BIN.")) << left.begin()->first;
    EXPECT_EQ(left.begin()->second, TreeNode("theirs"));
}

// A page of one's own mapping of `path` (`pages` pages long) that the file
// no longer holds: touching it is a SIGBUS.
void touchBeyondTheEndOf(const fs::path& path, std::size_t pages) {
    const long page = sysconf(_SC_PAGESIZE);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::_Exit(30);
    void* const mapped = mmap(nullptr, pages * page, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED || truncate(path.c_str(), 0) != 0) std::_Exit(31);
    const volatile std::uint8_t* last = static_cast<const std::uint8_t*>(mapped) + pages * page - 1;
    std::_Exit(*last == 0 ? 32 : 33);
}

// A SIGBUS sent to this thread as `code` with `address`: for a code above
// 0, what the kernel sends for a fault there (a process may send itself
// any).
void sendBusError(int code, const void* address) {
    siginfo_t info{};
    info.si_signo = SIGBUS;
    info.si_code = code;
    info.si_addr = const_cast<void*>(address);
    syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGBUS, &info);
}

// Only the fault of a live input mapping is a shortened input (status 2 and
// the message); the mapped input is in place in every case, so that its
// handler is.
TEST(RestoolSignalsDeathTest, OnlyAFaultInsideAnInputMappingIsAShortenedInput) {
    const std::string shortened = "^restool: an input file was shortened while it was read, or a read of it failed\n$";
    struct Case {
        const char* what;
        std::function<void(InputFile& input, const fs::path& dir)> trigger;
        std::function<bool(int)> ends;
        std::string message;
    };
    const Case cases[] = {
        {"a page of the input that is gone",
         [](InputFile& input, const fs::path&) {
             if (truncate(input.path.c_str(), 0) != 0) std::_Exit(40);
             const volatile std::uint8_t* last = input.bytes.data() + input.bytes.size() - 1;
             std::_Exit(*last == 0 ? 41 : 42);
         },
         testing::ExitedWithCode(2), shortened},
        {"a page of a mapping of its own that is gone",
         [](InputFile&, const fs::path& dir) { touchBeyondTheEndOf(dir / "other.bin", 2); },
         testing::KilledBySignal(SIGBUS), ""},
        {"SIGBUS raised", [](InputFile&, const fs::path&) { raise(SIGBUS); }, testing::KilledBySignal(SIGBUS), ""},
        {"SIGBUS sent by a process", [](InputFile&, const fs::path&) { kill(getpid(), SIGBUS); },
         testing::KilledBySignal(SIGBUS), ""},
        {"SIGBUS sent with an address inside the input",
         [](InputFile& input, const fs::path&) { sendBusError(SI_QUEUE, input.bytes.data()); },
         testing::KilledBySignal(SIGBUS), ""},
        {"the kernel's SIGBUS for an address inside the input, as it would send it",
         [](InputFile& input, const fs::path&) { sendBusError(BUS_ADRERR, input.bytes.data() + 5000); },
         testing::ExitedWithCode(2), shortened},
        {"the kernel's SIGBUS for an address of an input let go",
         [](InputFile& input, const fs::path&) {
             const std::uint8_t* const gone = input.bytes.data();
             input.bytes = InputBytes();
             sendBusError(BUS_ADRERR, gone);
         },
         testing::KilledBySignal(SIGBUS), ""},
        {"SIGBUS sent while it was ignored at start",
         [](InputFile&, const fs::path&) {
             // Ignored before the input was read (below, by the case's name).
             raise(SIGBUS);
             std::_Exit(0);
         },
         testing::ExitedWithCode(0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", Bytes(4 * 4096, 0x5A));
        writeFile(dir / "other.bin", Bytes(4 * 4096, 0x33));
        const bool ignoredAtStart = std::strstr(c.what, "ignored") != nullptr;
        EXPECT_EXIT(
            {
                if (ignoredAtStart) std::signal(SIGBUS, SIG_IGN);
                installUnreadableInputStop();  // as restool asks at its start
                std::string error;
                std::optional<InputFile> input = readInputFile((dir / "in.res").string(), error);
                if (!input) std::_Exit(50);
                c.trigger(*input, dir.path());
                std::_Exit(51);
            },
            c.ends, c.message);
    }
}

}  // namespace
