// How restool holds an input file: a regular file is mapped, and a mapped
// file that is shortened under it stops the run with a message instead of
// killing it with SIGBUS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "input_file.h"
#include "packer_inputs.h"
#include "program_run.h"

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
}

TEST(RestoolInputDeathTest, FileShortenedWhileMappedStopsTheRun) {
    ScratchDir dir;
    const std::string path = (dir / "in.res").string();
    writeFile(path, Bytes(4 * 4096, 0x5A));
    EXPECT_EXIT(
        {
            std::string error;
            const std::optional<InputFile> input = readInputFile(path, error);
            if (!input || truncate(path.c_str(), 0) != 0) std::_Exit(10);
            const volatile std::uint8_t* last = input->bytes.data() + input->bytes.size() - 1;
            std::_Exit(*last == 0x5A ? 11 : 12);  // not reached: the page is gone
        },
        testing::ExitedWithCode(2), "^restool: an input file was shortened while it was read, or a read of it failed\n$");
}

}  // namespace
