// Shared pieces of the fuzz targets: the invariant check that turns a
// broken promise into a finding, standard output and standard error
// captured for comparison, the cutting of an input into fields, and the
// size budget that keeps a single input from asking for gigabytes.
// The scratch directory, files and snapshots come from the support shared
// with the tests (tests/support/scratch_dir.h, tests/support/file_tree.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_tree.h"
#include "support/scratch_dir.h"

// Aborts with a message when `condition` does not hold; libFuzzer reports
// it as a finding and saves the input. Every scratch directory is removed
// first (removeEveryScratchDir).
void require(bool condition, const char* what);

// Each target keeps one scratch directory for the process (a ScratchDir
// of this name), emptied before each input and removed when the process
// ends normally or a check fails. (A sanitizer report or a timeout ends
// the process without it.)
inline constexpr const char kFuzzScratchPrefix[] = "extractor-fuzz";

// Requires `actual` (a snapshot) to be `expected`, with a message that says
// how they differ: a path missing, a file of another size or other bytes, a
// path that should not be there.
void requireSameTree(const Tree& actual, const Tree& expected);

// True when every entry that the resource-file bytes list asks for at most
// `budget` bytes of memory and output in all (so that one input cannot
// demand gigabytes of buffers or output files).
bool resourceFileFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget);

// True when the stored blocks and the decoded lengths that the archive's
// directory asks for stay within `budget` (a record whose name is there but
// whose numbers are cut short reads them as all ones, gigabytes, and is
// refused).
bool archiveFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget);

// True when the volume index `index` asks for at most `budget` bytes of
// index and lists at most `maxListed` resource files (after unpacking it
// when it is packed).
bool volumeIndexFitsBudget(std::string_view index, std::uint64_t budget, std::size_t maxListed);

// `input` split at each "@@@@" into at most `parts` parts (the last takes
// the rest): a volume index and the resource files beside it.
std::vector<std::string_view> splitAtMarkers(std::string_view input, std::size_t parts);

// Sends what the programs' code prints to /dev/null.
void silenceStandardOutput();

// Standard output (file descriptor 1) goes to memory from the first call on;
// each call forgets what was printed before. Call it inside the target, not
// in LLVMFuzzerInitialize: libFuzzer's -close_fd_mask redirects fd 1 after
// that.
void startCapturingStandardOutput();
// Everything printed on standard output since the last start.
std::string capturedStandardOutput();

// Standard error (file descriptor 2) goes to memory until the capture ends,
// so that a target can read the messages restool's Reporter prints; the
// messages of `require` go to the real standard error again afterwards.
class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;
    // What was printed since the capture began; ends the capture.
    std::string finish();

private:
    int saved_ = -1;   // the real standard error
    int memory_ = -1;  // where it goes meanwhile
};

// Takes a fuzz input apart front to back; past its end every field is
// zero or empty.
class InputCursor {
public:
    InputCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ == size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    // Up to `count` bytes: fewer when the input ends first.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        const std::size_t taken = count < size_ - at_ ? count : size_ - at_;
        const std::span<const std::uint8_t> part(data_ + at_, taken);
        at_ += taken;
        return part;
    }
    std::string text(std::size_t count) {
        const auto part = bytes(count);
        return std::string(part.begin(), part.end());
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};
