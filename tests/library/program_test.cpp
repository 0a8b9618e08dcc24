// A program's own calls (restool/program.h): standard output's failure kept
// and told, a run that wrote nothing leaving it as it is at the end, a standard
// output closed at the start held on the null device yet failing. Each case
// runs in a child process, whose standard output it takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "restool/program.h"

namespace {

// The child's standard output on `device` from now on (what it holds
// buffered pushed out first, where it was).
void standardOutputOn(const char* device) {
    std::fflush(stdout);
    const int fd = open(device, O_WRONLY);
    if (fd < 0 || dup2(fd, 1) != 1) std::_Exit(90);
    close(fd);
}

// Ends the child with the number of the first check that did not hold; 0
// when all did.
void endWithFirstFailed(std::initializer_list<bool> checks) {
    int number = 1;
    for (const bool check : checks) {
        if (!check) std::_Exit(number);
        ++number;
    }
    std::_Exit(0);
}

// A device that is full: the bytes stay buffered, the flush fails; the
// failure stays, and so does its text.
void failedFlushIsKept() {
    standardOutputOn("/dev/full");
    const bool buffered = restool::writeToStandardOutput("bytes");
    const bool flushed = restool::flushStandardOutputNow();
    const std::string failure = restool::standardOutputFailure();
    endWithFirstFailed({buffered, !flushed, failure == "cannot write: No space left on device",
                        !restool::standardOutputWritable(), !restool::writeToStandardOutput("more"),
                        !restool::closeStandardOutputAtEnd(), restool::standardOutputFailure() == failure});
}

// Written, and found failed only at the end.
void failureFoundAtTheEnd() {
    standardOutputOn("/dev/full");
    endWithFirstFailed({restool::writeToStandardOutput("bytes"), restool::standardOutputFailure().empty(),
                        !restool::closeStandardOutputAtEnd(), !restool::standardOutputFailure().empty()});
}

// Nothing written (an empty write is none): nothing to lose at the end, and
// standard output is left as it is, open.
void nothingWrittenLeavesItOpen() {
    standardOutputOn("/dev/full");
    endWithFirstFailed({restool::writeToStandardOutput(""), restool::closeStandardOutputAtEnd(),
                        restool::standardOutputFailure().empty(), fcntl(1, F_GETFD) != -1});
}

// Standard output closed when the program starts: held on the null device
// (a file opened then does not take its number), yet every write fails.
void closedAtTheStart() {
    std::fflush(stdout);
    close(1);
    char name[] = "program";
    char* arguments[] = {name, nullptr};
    int argc = 1;
    char** argv = arguments;
    restool::startProgram(argc, argv);
    const int opened = open("/dev/null", O_RDONLY);
    const bool held = fcntl(1, F_GETFD) != -1 && opened != 1;
    endWithFirstFailed({held, argc == 1 && std::string(argv[0]) == "program", !restool::standardOutputWritable(),
                        restool::writeToStandardOutput(""), !restool::writeToStandardOutput("bytes"),
                        restool::standardOutputFailure() == "cannot write: Bad file descriptor",
                        !restool::closeStandardOutputAtEnd()});
}

TEST(LibraryProgramDeathTest, StandardOutputKeepsItsFirstFailureAndTellsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(failedFlushIsKept(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(failureFoundAtTheEnd(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(nothingWrittenLeavesItOpen(), testing::ExitedWithCode(0), "");
}

TEST(LibraryProgramDeathTest, StandardOutputClosedAtTheStartIsHeldOpenYetFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closedAtTheStart(), testing::ExitedWithCode(0), "");
}

}  // namespace
