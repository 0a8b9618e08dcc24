// What a program on the library asks of the system (restool/program.h),
// over the platform layer and the library's reading and writing.
#include "restool/program.h"

#include <cstdio>

#include "byte_buffer.h"
#include "input_file.h"
#include "ordered_decoding.h"
#include "platform/interruption.h"
#include "platform/memory_use.h"
#include "platform/path_text.h"
#include "platform/program_start.h"
#include "platform/standard_streams.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "safe_file_writer.h"

namespace restool {

namespace {

// Standard output's state for the whole run.
bool outputClosedAtStart = false;
bool outputWritten = false;  // anything was given to standard output
// The first failure: of the stream (a write, a flush), or of the system's
// close below it; code 0: none.
platform::StreamError streamFailure;
platform::SystemError closeFailure;

bool outputFailed() { return streamFailure.code != 0 || closeFailure.code != 0; }

void failOutput(platform::StreamError error) {
    // The bytes of a stored entry lie in the mapped input: a write that
    // cannot read them is that file shortened meanwhile.
    if (platform::isUnreadableMemory(error)) stopOnUnreadableInput();
    if (!outputFailed()) streamFailure = error;
}

void failOutput(platform::SystemError error) {
    if (!outputFailed()) closeFailure = error;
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
    if (bytes.empty()) return !outputFailed();
    outputWritten = true;
    if (outputClosedAtStart) failOutput(platform::closedStreamError());
    if (outputFailed()) return false;
    if (const platform::StreamError error = platform::writeStandardOutput(bytes.data(), bytes.size()); error.code != 0)
        failOutput(error);
    return !outputFailed();
}

bool flushStandardOutputNow() {
    if (!outputFailed() && !outputClosedAtStart)
        if (const platform::StreamError error = platform::flushStandardOutput(); error.code != 0) failOutput(error);
    return !outputFailed();
}

bool standardOutputWritable() { return !outputFailed() && !outputClosedAtStart; }

bool closeStandardOutputAtEnd() {
    // A run that printed nothing (create, replace, -q) has nothing to lose.
    if (outputWritten && !outputClosedAtStart) {
        flushStandardOutputNow();
        if (!outputFailed())
            if (const platform::StreamError failed = platform::standardOutputStreamFailed(); failed.code != 0)
                failOutput(failed);
        if (const platform::SystemError closing = platform::closeStandardOutput(); closing.code != 0)
            failOutput(closing);
    }
    return !outputFailed();
}

std::string standardOutputFailure() {
    if (!outputFailed()) return {};
    return std::string("cannot write: ") +
           (streamFailure.code != 0 ? platform::describe(streamFailure) : platform::describe(closeFailure));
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
