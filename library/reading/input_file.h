// Holding a container given on the command line whole in memory: a file
// (mapped), a pipe, or standard input for "-". Nothing later depends on
// seeking.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "container.h"
#include "platform/whole_file.h"

// The bytes of an input file: a read-only mapping of a regular file, or a
// buffer that reads filled.
using InputBytes = platform::InputBytes;

struct InputFile {
    std::string path;  // as given ("-" for standard input)
    InputBytes bytes;
};

// The most bytes an input can have that the formats' 32-bit offsets and
// sizes can address. A container: the farthest byte an entry can name is
// the last of 4294967295 bytes stored at offset 4294967295. A file to put
// into a container: an entry's size is 32 bits.
constexpr std::uint64_t kLargestContainer = 2 * std::uint64_t{0xFFFFFFFF};
constexpr std::uint64_t kLargestEntryData = 0xFFFFFFFF;

// Why an input could not be had, with the kind the library's callers get:
// NotFound (no file of that name), System (the open or the read failed:
// the system's number and the call), OutOfMemory, Damaged (more than
// `maxBytes`, no longer a regular file, or, for a container, not one of
// its format). `text` is the reason restool prints.
struct ReadProblem {
    enum class Kind { Damaged, NotFound, System, OutOfMemory };

    ReadProblem() = default;
    ReadProblem(Kind kind_, std::string text_, int systemError_ = 0, std::string call_ = {})
        : kind(kind_), text(std::move(text_)), systemError(systemError_), call(std::move(call_)) {}

    Kind kind = Kind::Damaged;
    std::string text;
    int systemError = 0;
    std::string call;
};

// The whole file, or none with `problem` set to why: also "out of
// memory", and a file of more than `maxBytes`, which is refused before it
// is read (a regular file by its size; a pipe, a device or standard input
// once that many bytes have come). A regular file is mapped; one that
// cannot be, or that grows meanwhile, is read. A mapped file that cannot be
// read where it is touched (it was shortened meanwhile, or the device
// failed) ends the process as stopOnUnreadableInput does once the program
// called installUnreadableInputStop; before, as the system ends it.
// A stream (not "-" alone: a pipe or a device named) is read only as far as
// `reach` wants. `opening`: as readWholeFile takes it; a file found in a
// folder that is no longer a regular file when opened is not read, with
// the reason kNoLongerARegularFile.
std::optional<InputFile> readInputFile(const std::string& path, ReadProblem& problem,
                                       std::uint64_t maxBytes = kLargestContainer,
                                       const platform::StreamReach& reach = {},
                                       platform::Opening opening = platform::Opening::AsNamed);
// The same with the reason alone.
std::optional<InputFile> readInputFile(const std::string& path, std::string& error,
                                       std::uint64_t maxBytes = kLargestContainer,
                                       const platform::StreamReach& reach = {},
                                       platform::Opening opening = platform::Opening::AsNamed);

extern const char* const kNoLongerARegularFile;

// What stopIfShortened throws when the program has not asked for the run
// to end there: every public call that can meet it gives it as the Damaged
// problem of kInputShortened, with no temporary file left.
struct InputShortened : std::runtime_error {
    InputShortened();
};
// "an input file was shortened while it was read, or a read of it failed"
extern const char* const kInputShortened;

// When `input` is a mapped file that no longer holds `length` bytes
// (another program shortened it; the part of its last page past its new
// end reads as zeros, not as a fault), or that cannot be looked at: ends
// the run as stopOnUnreadableInput does once the program called
// installUnreadableInputStop, and otherwise throws InputShortened. Asked
// before anything read of those bytes is put in place or reported as good:
// one look at the file (fstat or stat) each time.
void stopIfShortened(const InputFile& input, std::uint64_t length);

// From now on a mapped input that cannot be read where it is touched ends
// the process as stopOnUnreadableInput does: for the program, never for a
// library caller that did not ask for it.
void installUnreadableInputStop();

// Ends the process because a mapped input cannot be read where it is
// touched: every temporary file of a write in progress is removed, the
// message "restool: an input file was shortened while it was read, or a
// read of it failed" is printed, and the status is 2. Safe to call from a
// signal handler.
[[noreturn]] void stopOnUnreadableInput();
