/*
 * Helpers the fuzz targets share: checks that abort on a broken invariant, estimates that tell
 * whether an input stays within a budget, a splitter for inputs of several parts, and capture of
 * the standard streams. The estimates read the raw table fields directly and return false for an
 * input over the limit. Capture points the stream's descriptor at a memory file: standard output
 * stays there and is emptied at each start, while standard error is put back when its capture
 * ends.
 */
#include "fuzz_support.h"

#include "byte_order.h"
#include "reverse_unpacker.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

// Scratch directories are removed by hand because abort runs no destructors or exit handlers.
void require(bool condition, const char* what) {
    if (condition) return;
    removeEveryScratchDir();
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The first loop finds missing or differing paths, the second finds extra ones; neither alone
// proves the trees equal.
void requireSameTree(const Tree& actual, const Tree& expected) {
    for (const auto& [path, node] : expected) {
        const auto found = actual.find(path);
        require(found != actual.end(), "every file the run says it wrote exists");
        require(found->second.kind == node.kind, "every path is of its kind (file or directory)");
        require(found->second.content.size() == node.content.size(), "every file has its declared size");
        require(found->second.content == node.content, "every file holds exactly its bytes");
    }
    for (const auto& entry : actual) require(expected.count(entry.first) == 1, "nothing else is written");
}

bool resourceFileFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget) {
    if (size < 4) return true;
    const std::size_t count = (std::size_t{data[0]} << 8) | data[1];
    std::uint64_t total = 0;
    // Stops at the first entry not wholly in the data: with 64 bytes, entries 0 and 1 count
    // (ending at 34 and 64) and a third does not. At most 65535 entries of two 32-bit fields
    // cannot overflow the total.
    for (std::size_t i = 0; i < count && 4 + (i + 1) * 30 <= size; ++i) {
        const std::uint8_t* entry = data + 4 + i * 30;
        const auto field = [entry](int at) {
            return (std::uint64_t{entry[at]} << 24) | (std::uint64_t{entry[at + 1]} << 16) |
                   (std::uint64_t{entry[at + 2]} << 8) | entry[at + 3];
        };
        total += field(18) + field(22);
        if (total > budget) return false;
    }
    return true;
}

bool archiveFitsBudget(const std::uint8_t* data, std::size_t size, std::uint64_t budget) {
    if (size < 2) return true;
    const std::size_t count = data[0] | (std::size_t{data[1]} << 8);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count && 2 + i * 22 + 13 <= size; ++i) {
        // A record cut before its 13th byte ends the loop, one cut later rejects the input: 14
        // bytes with a count of 1 pass, 20 bytes do not.
        if (2 + (i + 1) * 22 > size) return false;
        const std::uint8_t* record = data + 2 + i * 22;
        const std::uint32_t stored = loadU32LE(record + 13);
        const std::uint32_t offset = loadU32LE(record + 17);
        total += stored;
        // For a nonzero last byte, the word at the start of the stored data is added too, but only
        // if those 4 bytes lie in the file.
        if (record[21] != 0 && stored >= 4 && std::uint64_t{offset} + 4 <= size) total += loadU32LE(data + offset);
        if (total > budget) return false;
    }
    return true;
}

bool volumeIndexFitsBudget(std::string_view index, std::uint64_t budget, std::size_t maxListed) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(index.data());
    if (index.substr(0, 7) != "ABASECP") return index.size() < 2 || loadU16BE(bytes) <= maxListed;
    // A header cut short reads its sizes as all ones: 4 GiB buffers.
    if (index.size() < 16) return false;
    const std::uint32_t unpackedSize = loadU32BE(bytes + 8);
    const std::uint32_t packedSize = loadU32BE(bytes + 12);
    if (unpackedSize > budget) return false;
    // Leaves at least 2 bytes in the buffer for the final count, and room for packedSize bytes in
    // the copy below.
    if (unpackedSize < 2 || unpackedSize < packedSize) return true;
    std::vector<std::uint8_t> buffer(unpackedSize, 0);
    // Copies no more than the index holds; if it is cut short, the rest of the block stays zero.
    std::memcpy(buffer.data(), bytes + 16, std::min<std::size_t>(packedSize, index.size() - 16));
    // Equal sizes mean the data is stored as it is. Otherwise it is unpacked in place, block and
    // output both starting at the front of the buffer.
    if (packedSize != unpackedSize) {
        ReverseUnpacker state;
        if (!unpack(state, buffer.data(), packedSize, buffer.data(), unpackedSize)) return true;
    }
    return loadU16BE(buffer.data()) <= maxListed;
}

// Gives at most `parts` pieces, the last keeping any further markers: "a@@@@b@@@@c" in 2 parts
// gives "a" and "b@@@@c". With `parts` 0 there is no limit. The pieces point into the input's
// storage, which must outlive them.
std::vector<std::string_view> splitAtMarkers(std::string_view input, std::size_t parts) {
    std::vector<std::string_view> split;
    for (;;) {
        const auto at = input.find("@@@@");
        if (at == std::string_view::npos || split.size() + 1 == parts) break;
        split.push_back(input.substr(0, at));
        input.remove_prefix(at + 4);
    }
    split.push_back(input);
    return split;
}

void silenceStandardOutput() { require(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output silenced"); }

void startCapturingStandardOutput() {
    // Runs once per process. The flush sends earlier text to the old target, and closing `memory`
    // is harmless because descriptor 1 keeps the file open.
    static const bool installed = [] {
        const int memory = memfd_create("fuzz-standard-output", 0);
        require(memory >= 0, "memory file for standard output created");
        std::fflush(stdout);
        require(dup2(memory, STDOUT_FILENO) == STDOUT_FILENO, "standard output captured");
        close(memory);
        return true;
    }();
    (void)installed;
    // Flushing first puts leftover text in the file before it is emptied. Without the seek, the
    // next write would land at the old position and leave a run of zero bytes before it.
    std::fflush(stdout);
    require(ftruncate(STDOUT_FILENO, 0) == 0 && std::fseek(stdout, 0, SEEK_SET) == 0,
            "captured standard output emptied");
    std::clearerr(stdout);
}

std::string capturedStandardOutput() {
    std::fflush(stdout);
    std::string printed;
    char piece[4096];
    for (off_t at = 0;;) {
        // pread leaves the file position alone, so printing can go on after the text is read.
        const ssize_t got = pread(STDOUT_FILENO, piece, sizeof piece, at);
        require(got >= 0, "captured standard output read");
        if (got == 0) break;
        printed.append(piece, static_cast<std::size_t>(got));
        at += got;
    }
    return printed;
}

StandardErrorCapture::StandardErrorCapture() {
    std::fflush(stderr);
    memory_ = memfd_create("fuzz-standard-error", 0);
    require(memory_ >= 0, "memory file for standard error created");
    saved_ = dup(STDERR_FILENO);
    require(saved_ >= 0 && dup2(memory_, STDERR_FILENO) == STDERR_FILENO, "standard error captured");
}

// finish sets saved_ to -1, so a capture already finished is not restored twice.
StandardErrorCapture::~StandardErrorCapture() {
    if (saved_ >= 0) (void)finish();
}

std::string StandardErrorCapture::finish() {
    // Must come before the descriptor is put back, or buffered text would go to the real standard
    // error instead of the result.
    std::fflush(stderr);
    std::string printed;
    char piece[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(memory_, piece, sizeof piece, at);
        if (got <= 0) break;
        printed.append(piece, static_cast<std::size_t>(got));
        at += got;
    }
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(memory_);
    saved_ = -1;
    memory_ = -1;
    return printed;
}
