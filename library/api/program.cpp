// What a program on the library asks of the system (restool/program.h),
// over the platform layer and the library's reading and writing.
#include "restool/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_buffer.h"
#include "input_file.h"
#include "ordered_decoding.h"
#include "platform/interruption.h"
#include "platform/memory_use.h"
#include "platform/path_text.h"
#include "platform/program_start.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "safe_file_writer.h"

namespace restool {

namespace {

// Standard output's state for the whole run.
bool outputClosedAtStart = false;
bool outputWritten = false;  // anything was given to standard output
int outputFailure = 0;       // the number of the first failed write; 0: none

void failOutput(int error) {
    // The bytes of a stored entry lie in the mapped input: a write that
    // cannot read them (EFAULT) is that file shortened meanwhile.
    if (error == EFAULT) stopOnUnreadableInput();
    if (outputFailure == 0) outputFailure = error != 0 ? error : EIO;
}

}  // namespace

void startProgram(int& argc, char**& argv) {
    platform::startProgram(argc, argv);
    outputClosedAtStart = platform::holdClosedStandardStreamsOpen();
}

void takeBrokenPipesAsWriteFailures() { platform::takeBrokenPipesAsWriteFailures(); }

void takeLargeBuffersFromLargePages() {
    ::takeLargeBuffersFrom(platform::takeLargePageBuffer, platform::kLargePageSize);
}

unsigned defaultJobCount() { return ::defaultJobCount(); }

bool writeToStandardOutput(std::string_view bytes) {
    if (bytes.empty()) return outputFailure == 0;
    outputWritten = true;
    if (outputClosedAtStart) failOutput(EBADF);
    if (outputFailure != 0) return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) failOutput(errno);
    return outputFailure == 0;
}

bool flushStandardOutputNow() {
    if (outputFailure == 0 && !outputClosedAtStart && std::fflush(stdout) != 0) failOutput(errno);
    return outputFailure == 0;
}

bool standardOutputWritable() { return outputFailure == 0 && !outputClosedAtStart; }

bool closeStandardOutputAtEnd() {
    // A run that printed nothing (create, replace, -q) has nothing to lose.
    if (outputWritten && !outputClosedAtStart) {
        flushStandardOutputNow();
        if (outputFailure == 0 && std::ferror(stdout) != 0) failOutput(EIO);
        if (const platform::SystemError closing = platform::closeStandardOutput(); closing.code != 0)
            failOutput(closing.code);
    }
    return outputFailure == 0;
}

std::string standardOutputFailure() {
    if (outputFailure == 0) return {};
    return std::string("cannot write: ") + std::strerror(outputFailure);
}

bool standardErrorIsTerminal() { return platform::standardErrorIsTerminal(); }

std::size_t standardErrorColumns() { return platform::standardErrorColumns(); }

bool separatesFolders(char c) { return platform::separatesFolders(c); }

char shownSeparator() { return platform::shownSeparator(); }

std::vector<std::string> filesMatchingArgument(const std::string& argument) {
    return platform::filesMatchingArgument(argument);
}

void removeTemporaryFilesNow() { ::removeTemporaryFileNow(); }

void writeStandardErrorNow(const char* text, std::size_t size) { platform::writeStandardErrorNow(text, size); }

void endProcessNow(int status) { platform::endProcessNow(status); }

}  // namespace restool
