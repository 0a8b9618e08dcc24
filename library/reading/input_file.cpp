/*
 * Reads a whole input into memory and turns the ways that can fail into a ReadProblem with a kind
 * and a text. It also handles an input that shrinks after it was opened: a flag set by
 * installUnreadableInputStop decides whether stopIfShortened ends the process or throws. That
 * install call therefore has to come before the first check that should end the run.
 */
#include "input_file.h"

#include <new>

#include "platform/interruption.h"
#include "reporter.h"
#include "safe_file_writer.h"

namespace {

std::string tooLarge(std::uint64_t maxBytes) {
    return "larger than the formats can address (more than " + std::to_string(maxBytes) + " bytes)";
}

}  // namespace

const char* const kNoLongerARegularFile =
    "not a regular file when opened (it was replaced after its folder was read), not read";

namespace {

bool stopInstalled = false;  // the program asked for the run to end on an unreadable input

}  // namespace

const char* const kInputShortened = "an input file was shortened while it was read, or a read of it failed";

InputShortened::InputShortened() : std::runtime_error(kInputShortened) {}

void stopIfShortened(const InputFile& input, std::uint64_t length) {
    if (input.bytes.stillHolds(length)) return;
    // stopOnUnreadableInput never returns, so the throw below is reached only when no stop was
    // installed.
    if (stopInstalled) stopOnUnreadableInput();
    throw InputShortened();
}

// The run ends as a container that cannot be read does, and takes no
// half-written output with it. Only async-signal-safe calls here.
void stopOnUnreadableInput() {
    // Removal comes first because nothing after endProcessNow runs.
    removeTemporaryFilesAtExit();
    static const char message[] = "restool: an input file was shortened while it was read, or a read of it failed\n";
    // sizeof counts the terminating zero, which is left out of the output. The text is a static
    // array because building a std::string could allocate, which a signal handler must not do.
    platform::writeStandardErrorNow(message, sizeof message - 1);
    platform::endProcessNow(static_cast<int>(ExitStatus::Unusable));
}

void installUnreadableInputStop() {
    stopInstalled = true;
    platform::setUnreadableInputStop(stopOnUnreadableInput);
}

std::optional<InputFile> readInputFile(const std::string& path, ReadProblem& problem, std::uint64_t maxBytes,
                                       const platform::StreamReach& reach, platform::Opening opening) {
    try {
        platform::WholeRead read = path == "-" ? platform::readWholeStandardInput(maxBytes, reach)
                                               : platform::readWholeFile(path, maxBytes, reach, opening);
        const auto because = [&](ReadProblem::Kind kind, const char* what, const char* call) {
            problem = ReadProblem{kind, std::string(what) + platform::describe(read.error), read.error.code, call};
        };
        switch (read.failure) {
        case platform::ReadFailure::None: return InputFile{path, std::move(read.bytes)};
        case platform::ReadFailure::CannotOpen:
            because(platform::isNoSuchFile(read.error) ? ReadProblem::Kind::NotFound : ReadProblem::Kind::System,
                    "cannot open: ", "open");
            break;
        case platform::ReadFailure::CannotRead: because(ReadProblem::Kind::System, "cannot read: ", "read"); break;
        case platform::ReadFailure::TooLarge:
            // No system call failed in this case, so the error number stays 0 and the call name
            // empty.
            problem = ReadProblem{ReadProblem::Kind::Damaged, tooLarge(maxBytes)};
            break;
        case platform::ReadFailure::NotRegularFile:
            problem = ReadProblem{ReadProblem::Kind::Damaged, kNoLongerARegularFile};
            break;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory during the read becomes an ordinary problem too, so callers need
        // not catch bad_alloc for it.
        problem = ReadProblem{ReadProblem::Kind::OutOfMemory, "out of memory"};
    }
    return std::nullopt;
}

std::optional<InputFile> readInputFile(const std::string& path, std::string& error, std::uint64_t maxBytes,
                                       const platform::StreamReach& reach, platform::Opening opening) {
    ReadProblem problem;
    std::optional<InputFile> input = readInputFile(path, problem, maxBytes, reach, opening);
    // The caller's error text is written only on failure; on success it keeps what it held.
    if (!input) error = std::move(problem.text);
    return input;
}
