#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "input_file.h"
#include "platform/standard_streams.h"
#include "printed_events.h"

namespace {

bool closedAtStart = false;
bool written = false;  // anything was given to standard output
int failure = 0;       // errno of the first failed write; 0: none
bool reported = false;

void fail(int error) {
    // The bytes of a stored entry lie in the mapped input: a write that
    // cannot read them (EFAULT) is that file shortened meanwhile.
    if (error == EFAULT) stopOnUnreadableInput();
    if (failure == 0) failure = error != 0 ? error : EIO;
}

}  // namespace

void guardStandardStreams() { closedAtStart = platform::holdClosedStandardStreamsOpen(); }

bool writeStandardOutput(std::string_view bytes) {
    if (bytes.empty()) return failure == 0;
    written = true;
    if (closedAtStart) fail(EBADF);
    if (failure != 0) return false;
    clearProgressLine();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) fail(errno);
    return failure == 0;
}

bool flushStandardOutput() {
    if (failure == 0 && !closedAtStart && std::fflush(stdout) != 0) fail(errno);
    return failure == 0;
}

std::optional<std::string> standardOutputFailureToTell() {
    if (failure == 0 || reported) return std::nullopt;
    reported = true;
    return std::string("cannot write: ") + std::strerror(failure);
}

bool finishStandardOutput() {
    // A run that printed nothing (create, replace, -q) has nothing to lose.
    if (written && !closedAtStart) {
        flushStandardOutput();
        if (failure == 0 && std::ferror(stdout) != 0) fail(EIO);
        // The last word is close's: a file system may report a failed
        // write only then. The stream stays, empty, for the exit.
        if (const platform::SystemError closing = platform::closeStandardOutput(); closing.code != 0)
            fail(closing.code);
    }
    return failure == 0;
}
