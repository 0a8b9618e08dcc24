// What restool's input layer gives, in-process: a regular file mapped and a
// pipe read give the same bytes, and the same few bytes copied out; a
// mapping reads pages alone until most of it is to be read; a container
// held once read keeps no file open; a mapped file shortened under the
// reader stops the run; the largest input is taken and one byte more
// refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "input_file.h"
#include "opened_container.h"
#include "support/packer_inputs.h"
#include "support/restool_fixtures.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(RestoolInput, RegularFileAndPipeGiveTheSameBytes) {
    ScratchDir dir;
    const Bytes content = packerInput("random", 3 * 4096 + 17, 7);
    writeFile(dir / "in.bin", content);
    std::string error;
    const std::optional<InputFile> mapped = readInputFile((dir / "in.bin").string(), error);
    ASSERT_TRUE(mapped) << error;
    EXPECT_EQ(Bytes(mapped->bytes.begin(), mapped->bytes.end()), content);

    // A FIFO cannot be mapped: it is read.
    const std::string fifo = (dir / "in.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        std::FILE* out = std::fopen(fifo.c_str(), "wb");
        const bool wrote = out != nullptr && std::fwrite(content.data(), 1, content.size(), out) == content.size();
        std::_Exit(out != nullptr && std::fclose(out) == 0 && wrote ? 0 : 1);
    }
    const std::optional<InputFile> piped = readInputFile(fifo, error);
    int writerStatus = -1;
    waitpid(writer, &writerStatus, 0);
    EXPECT_EQ(writerStatus, 0);
    ASSERT_TRUE(piped) << error;
    EXPECT_EQ(Bytes(piped->bytes.begin(), piped->bytes.end()), content);

    // A few bytes copied out (read through the file when it is mapped) are
    // the file's own, wherever they lie: the first, across a page's end,
    // the last.
    struct Piece {
        std::size_t offset, length;
    };
    for (const Piece piece : {Piece{0, 4}, Piece{4096 - 2, 4}, Piece{5000, 3000}, Piece{content.size() - 1, 1}}) {
        for (const InputFile* input : {&*mapped, &*piped}) {
            Bytes copied(piece.length, 0xEE);
            input->bytes.copyOut(piece.offset, copied);
            EXPECT_EQ(copied, Bytes(content.begin() + static_cast<std::ptrdiff_t>(piece.offset),
                                    content.begin() + static_cast<std::ptrdiff_t>(piece.offset + piece.length)))
                << (input->bytes.mapped() ? "mapped" : "read") << ", " << piece.length << " at " << piece.offset;
        }
    }
}

#ifdef __linux__
// The flags the system gives the mapping that starts at `start`
// (/proc/self/smaps' VmFlags: "rr" read a page alone, "hg" large pages).
std::string mappingFlags(const void* start) {
    std::FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (smaps == nullptr) return "no smaps";
    char line[512];
    bool inIt = false;
    std::string flags = "no such mapping";
    while (std::fgets(line, sizeof line, smaps) != nullptr) {
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2) {
            inIt = from == reinterpret_cast<std::uintptr_t>(start);
        } else if (inIt && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    std::fclose(smaps);
    return flags;
}

bool hasFlag(const std::string& flags, const char* flag) {
    return (" " + flags + " ").find(std::string(" ") + flag + " ") != std::string::npos;
}

// A look at the tables reads the pages it touches alone (list reads well
// under a hundredth of a large archive); once every entry's data is to be
// read, the mapping reads ahead in large pieces where the system has large
// pages for files, which is what leaves the page cache holding the file in
// large pieces.
TEST(RestoolInput, AMappingReadsPagesAloneUntilMostOfItIsToBeRead) {
    ScratchDir dir;
    writeFile(dir / "in.bin", packerInput("random", 4 << 20, 3));
    std::string error;
    const std::optional<InputFile> input = readInputFile((dir / "in.bin").string(), error);
    ASSERT_TRUE(input && input->bytes.mapped()) << error;
    std::string flags = mappingFlags(input->bytes.data());
    EXPECT_TRUE(hasFlag(flags, "rr") && !hasFlag(flags, "hg")) << flags;

    input->bytes.expectReadingMost();
    flags = mappingFlags(input->bytes.data());
    if (!fs::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no large pages here: " << flags;
    EXPECT_TRUE(hasFlag(flags, "hg") && !hasFlag(flags, "rr")) << flags;
}

// The files open in this process, by /proc/self/fd.
std::size_t openFiles() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A container held once read keeps no file open: the length fields are
// read through the file, and that file is closed once the container is
// read, so that a volume set's files held at once hold no file each.
TEST(RestoolInput, AContainerHeldOnceReadKeepsNoFileOpen) {
    ScratchDir dir;
    writeFile(dir / "in.arc", workedArchive());
    const std::size_t before = openFiles();
    restool::Events silent;
    const Result<OpenedFile> opened = openContainer((dir / "in.arc").string(), std::nullopt, silent);
    ASSERT_TRUE(opened) << opened.reason();
    const OpenedContainer& archive = std::get<OpenedContainer>(*opened);
    ASSERT_TRUE(archive.input.bytes.mapped());
    EXPECT_EQ(archive.container.entries.at(1).size, 9u) << "B.TXT's N, read through the file";
    EXPECT_EQ(openFiles(), before);
}
#endif

TEST(RestoolInputDeathTest, FileShortenedWhileMappedStopsTheRun) {
    ScratchDir dir;
    const std::string path = (dir / "in.res").string();
    const char* const stop = "^restool: an input file was shortened while it was read, or a read of it failed\n$";
    EXPECT_EXIT(
        {
            const InputFile input = mappedThenShortened(path);
            const volatile std::uint8_t* last = input.bytes.data() + input.bytes.size() - 1;
            std::_Exit(*last == 0x5A ? 11 : 12);  // not reached: the page is gone
        },
        testing::ExitedWithCode(2), stop);
    // Copied out, the bytes the file no longer has are neither made up nor
    // left as they were: the read comes short, and the mapping's page,
    // touched in its place, is gone too.
    EXPECT_EXIT(
        {
            const InputFile input = mappedThenShortened(path);
            Bytes copied(4, 0);
            input.bytes.copyOut(input.bytes.size() - 4, copied);
            std::_Exit(copied == Bytes(4, 0x5A) ? 11 : 12);  // not reached
        },
        testing::ExitedWithCode(2), stop);
}

// An input larger than the formats can address is refused before it is
// read: a regular file by its size, a pipe once one byte more than the
// most has come. The most itself is taken.
TEST(RestoolInput, LargestInputIsTakenOneByteMoreRefused) {
    constexpr std::uint64_t kMost = 100000;
    const std::string refused = "larger than the formats can address (more than 100000 bytes)";
    struct Case {
        const char* what;
        bool pipe;
        std::uint64_t size;
        bool taken;
    };
    const Case cases[] = {
        {"a regular file of the most", false, kMost, true},
        {"a regular file of one byte more", false, kMost + 1, false},
        {"a pipe of the most", true, kMost, true},
        {"a pipe of one byte more", true, kMost + 1, false},
        {"a pipe of far more", true, 10 * kMost, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const Bytes content = packerInput("random", c.size, 3);
        std::string path = (dir / "in.bin").string();
        pid_t writer = -1;
        if (c.pipe) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                // The reader stops early: a write to a pipe it closed fails,
                // and that ends this writer, as intended.
                std::signal(SIGPIPE, SIG_DFL);
                std::FILE* out = std::fopen(path.c_str(), "wb");
                if (out != nullptr) {
                    std::fwrite(content.data(), 1, content.size(), out);
                    std::fclose(out);
                }
                std::_Exit(0);
            }
        } else {
            writeFile(path, content);
        }
        std::string error;
        const std::optional<InputFile> input = readInputFile(path, error, kMost);
        if (writer > 0) {
            kill(writer, SIGPIPE);  // in case it still waits to write
            waitpid(writer, nullptr, 0);
        }
        EXPECT_EQ(input.has_value(), c.taken);
        EXPECT_EQ(error, c.taken ? "" : refused);
        if (input) {
            EXPECT_EQ(Bytes(input->bytes.begin(), input->bytes.end()), content);
        }
    }
}

}  // namespace
