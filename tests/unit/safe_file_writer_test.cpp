// restool's safe writing, in-process: every allocation inside
// writeFileSafely made to fail in turn leaves no temporary file; a signal
// ignored at start stays ignored; a handler on any thread removes every
// temporary file of every thread; the removal for a run that goes on; a
// write from a mapped input whose pages are gone stops the run; a file
// written at its turn finds room while others wait under temporary names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <thread>

#include "input_file.h"
#include "safe_file_writer.h"
#include "standard_output.h"
#include "support/packer_inputs.h"
#include "support/restool_fixtures.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

// --- Failing operator new on demand ------------------------------------------
//
// On the thread that sets it, the allocation this many allocations from now
// throws std::bad_alloc (0: the next one); -1 never. Everything else
// allocates as usual.
namespace {
thread_local long allocationsBeforeFailure = -1;
}

// Kept out of line, so that the compiler does not see malloc and free meet
// new and delete in the callers.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// Every allocation inside writeFileSafely made to fail in turn: each failure
// throws out of it and leaves the directory as it was (no temporary file,
// the old content under the name); once none fails, the new content is in
// place.
TEST(SafeWriting, FailedAllocationLeavesNoTemporaryFile) {
    const Bytes content = packerInput("random", 100000, 5);
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over an existing file" : "a new file");
        ScratchDir dir;
        if (replacing) writeFile(dir / "OUT.BIN", bytesOf("old"));
        const Files before = snapshot(dir.path());
        WriteOptions options;
        options.overwrite = replacing;
        options.readBack = options.durable = options.keepAttributes = true;
        bool done = false;
        long failures = 0;
        for (long k = 0; !done && k < 1000; ++k) {
            bool threw = false;
            WriteOutcome outcome;
            allocationsBeforeFailure = k;
            try {
                outcome = writeFileSafely(dir / "OUT.BIN", content, options);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            allocationsBeforeFailure = -1;
            if (threw) {
                ++failures;
                ASSERT_EQ(snapshot(dir.path()), before) << "allocation " << k;
                continue;
            }
            ASSERT_TRUE(outcome.written) << outcome.reason;
            Files after = before;
            after["OUT.BIN"] = text(content);
            EXPECT_EQ(snapshot(dir.path()), after);
            done = true;
        }
        EXPECT_TRUE(done);
        EXPECT_GT(failures, 3);  // the sweep reached past the creation of the temporary file
    }
}

// --- Signals -------------------------------------------------------------------

// A signal ignored when restool starts stays ignored; one that is not ends
// the process as it would have, once the handler has run.
TEST(SafeWritingDeathTest, SignalsIgnoredAtStartStayIgnored) {
    for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                std::signal(signalNumber, SIG_IGN);
                installTemporaryFileCleanup();
                raise(signalNumber);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EXIT(
            {
                installTemporaryFileCleanup();
                raise(signalNumber);
                std::_Exit(0);
            },
            testing::KilledBySignal(signalNumber), "");
    }
}

// A handler that runs on one thread removes the temporary files that
// another thread holds, before the process ends: on SIGTERM (which then
// ends it) and on the SIGBUS of a mapped input that was shortened (status 2
// and its message).
TEST(SafeWritingDeathTest, HandlerRemovesTheTemporaryFilesOfEveryThread) {
    struct Case {
        const char* what;
        int signalNumber;
        std::function<bool(int)> ends;
        const char* message;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, testing::KilledBySignal(SIGTERM), ""},
        {"SIGBUS of a mapped input", SIGBUS, testing::ExitedWithCode(2),
         "^restool: an input file was shortened while it was read, or a read of it failed\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir / "in.res", Bytes(8192, 1));
        EXPECT_EXIT(
            {
                installTemporaryFileCleanup();
                // As restool asks at its start: a mapped input that cannot
                // be read ends the run.
                installUnreadableInputStop();
                std::string error;
                const std::optional<InputFile> input = readInputFile((dir / "in.res").string(), error);
                std::atomic<bool> held{false};
                std::thread holder([&] {
                    TemporaryFile first(dir / "A.BIN");
                    TemporaryFile second(dir / "B.BIN");
                    held = access(first.path(), F_OK) == 0 && access(second.path(), F_OK) == 0;
                    for (;;) pause();
                });
                while (!held) std::this_thread::yield();
                if (!input) std::_Exit(10);
                // On this thread, not the holder's.
                if (c.signalNumber != SIGBUS) raise(c.signalNumber);
                if (truncate((dir / "in.res").c_str(), 0) != 0) std::_Exit(12);
                const volatile std::uint8_t* last = input->bytes.data() + input->bytes.size() - 1;
                std::_Exit(*last == 1 ? 11 : 13);
            },
            c.ends, c.message);
        EXPECT_EQ(snapshot(dir.path()), (Files{{"in.res", c.signalNumber == SIGBUS ? "" : std::string(8192, '\1')}}));
    }
}

// The removal for a run that goes on (a way out that does not unwind):
// every temporary file goes, and files can still be written afterwards,
// however often it happens.
TEST(SafeWriting, RemovalOnARunThatGoesOn) {
    ScratchDir dir;
    for (int i = 0; i < 100; ++i) {
        TemporaryFile held(dir / "A.BIN");
        ASSERT_EQ(access(held.path(), F_OK), 0) << platform::describe(held.error());
        removeTemporaryFileNow();
        ASSERT_TRUE(snapshot(dir.path()).empty());
    }
    const WriteOutcome outcome = writeFileSafely(dir / "B.BIN", bytesOf("b"), false);
    EXPECT_TRUE(outcome.written) << outcome.reason;
    EXPECT_EQ(snapshot(dir.path()), (Files{{"B.BIN", "b"}}));
}

// A write from a mapped input whose pages are gone stops the run as when
// the input is read directly, and leaves no temporary. Both sinks of an
// entry's bytes: a file (write(2) fails with EFAULT) and standard output
// (stdio copies the bytes, or the kernel fails the write).
TEST(SafeWritingDeathTest, WriteFromAShortenedMappingStopsTheRun) {
    const std::pair<const char*, bool> sinks[] = {{"a file", false}, {"standard output", true}};
    for (const auto& [what, toStandardOutput] : sinks) {
        SCOPED_TRACE(what);
        ScratchDir dir;
        ScratchDir outputDir;  // standard output goes to a file there (the null device reads nothing)
        const std::string path = (dir / "in.res").string();
        EXPECT_EXIT(
            {
                const InputFile input = mappedThenShortened(path);
                const ByteView bytes(input.bytes.data(), 3 * 4096);
                if (toStandardOutput) {
                    if (std::freopen((outputDir / "stdout").c_str(), "w", stdout) == nullptr) std::_Exit(13);
                    const bool wrote = writeStandardOutput({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
                    std::_Exit(wrote && flushStandardOutput() ? 11 : 12);
                }
                const WriteOutcome outcome = writeFileSafely(dir / "OUT.BIN", bytes, false);
                std::_Exit(outcome.written ? 11 : 12);
            },
            testing::ExitedWithCode(2),
            "^restool: an input file was shortened while it was read, or a read of it failed\n$");
        EXPECT_EQ(snapshot(dir.path()), (Files{{"in.res", ""}}));
    }
}

// --- Writes that wait for their turn ---------------------------------------------

// Files written ahead of their turn hold at most half the places for
// temporary files: with as many waiting as may, one more writes nothing and
// says so, and a file written at its own turn still goes in place. Those
// let go unmoved take their temporary files with them.
TEST(RestoolJobs, AFileWrittenAtItsTurnFindsRoomWhileOthersWait) {
    ScratchDir dir;
    const Bytes data = bytesOf("waits");
    std::vector<std::unique_ptr<PreparedWrite>> waiting;
    for (int i = 0; i < PreparedWrite::kMostWaitingWrites; ++i) {
        waiting.push_back(std::make_unique<PreparedWrite>(dir / numberedName("W", i, ""), data, WriteOptions{}));
        ASSERT_FALSE(waiting.back()->tooManyAtOnce()) << i;
    }
    {
        PreparedWrite oneMore(dir / "MORE", data, WriteOptions{});
        EXPECT_TRUE(oneMore.tooManyAtOnce());
    }
    const WriteOutcome now = writeFileSafely(dir / "NOW", data, WriteOptions{});
    EXPECT_TRUE(now.written) << now.reason;
    EXPECT_EQ(temporariesIn(snapshot(dir.path())).size(), waiting.size());

    Files expected{{"NOW", "waits"}};
    for (std::size_t i = 0; i < waiting.size() / 2; ++i) {
        const WriteOutcome moved = waiting[i]->moveIntoPlace();
        EXPECT_TRUE(moved.written) << moved.reason;
        expected[numberedName("W", static_cast<unsigned>(i), "")] = "waits";
    }
    waiting.clear();
    EXPECT_EQ(snapshot(dir.path()), expected);
}

}  // namespace
