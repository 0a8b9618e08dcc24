// A whole archive through readArchiveIndex and extractEntries, extracting
// into a scratch directory that is the working directory, against what the
// layout and the plain LZSS decoder say the run prints, writes and fails
// with (legacy_outcomes.h): every line, the reason, the chain's length and
// every output file's existence, size and bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive.h"
#include "fuzz_support.h"
#include "legacy_outcomes.h"

namespace {

constexpr std::uint64_t kBudget = 4 << 20;

ScratchArea& scratch() {
    static ScratchArea area;
    return area;
}

std::uint32_t u32At(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

// True when the stored blocks and the decoded lengths that the directory
// asks for stay within the budget (records past the input's end read their
// numbers as all ones and are counted so).
bool fitsBudget(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return true;
    const std::size_t count = data[0] | (std::size_t{data[1]} << 8);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count && 2 + i * 22 + 13 <= size; ++i) {
        // A record whose name is there but whose numbers are cut short reads
        // them with all bits set from the first missing byte up: gigabytes.
        if (2 + (i + 1) * 22 > size) return false;
        const std::uint8_t* record = data + 2 + i * 22;
        const std::uint32_t stored = u32At(record + 13);
        const std::uint32_t offset = u32At(record + 17);
        total += stored;
        if (record[21] != 0 && stored >= 4 && std::uint64_t{offset} + 4 <= size) {
            total += u32At(data + offset);
        }
        if (total > kBudget) return false;
    }
    return true;
}

ArchiveRun::Failure failureOf(ArchiveFailure failure) {
    switch (failure) {
    case ArchiveFailure::None: return ArchiveRun::None;
    case ArchiveFailure::UnexpectedEof: return ArchiveRun::UnexpectedEof;
    case ArchiveFailure::CannotCreateFile: return ArchiveRun::CannotCreateFile;
    case ArchiveFailure::CannotWrite:
    case ArchiveFailure::OutOfMemory: break;
    }
    require(false, "no write failure and no memory exhaustion on a small archive");
    return ArchiveRun::None;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directory(scratch() / "out");
    require(chdir((scratch() / "out").c_str()) == 0, "working directory set");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fitsBudget(data, size)) return 0;
    ScratchArea& area = scratch();
    for (const auto& entry : std::filesystem::directory_iterator(area / "out")) {
        std::filesystem::remove_all(entry.path());
    }
    const std::string path = (area / "archive").string();
    writeFile(path, Bytes(data, data + size));

    startCapturingStandardOutput();
    std::FILE* archive = std::fopen(path.c_str(), "rb");
    require(archive != nullptr, "archive opened");
    ArchiveIndex index = readArchiveIndex(archive);
    ArchiveFailure failure = index.failure;
    if (failure == ArchiveFailure::None) failure = extractEntries(archive, index.first.get());
    std::fclose(archive);
    const std::string printed = capturedStandardOutput();
    std::size_t records = 0;
    for (const ArchiveEntry* entry = index.first.get(); entry != nullptr; entry = entry->next.get()) ++records;
    index.first.reset();

    const ArchiveRun expected = expectArchive(FileBytes(data, size));
    require((index.failure == ArchiveFailure::None) == expected.directoryRead, "the directory reads when its records are there");
    require(records == expected.records, "the chain holds every record read");
    require(failureOf(failure) == expected.failure, "the failure the archive calls for");
    require(printed == expected.printed, "one line per entry extracted");
    Tree tree{{"archive", TreeNode(std::string(data, data + size))}, {"out", TreeNode::directory()}};
    for (const auto& [name, content] : expected.files) tree.emplace("out/" + name, TreeNode(content));
    requireSameTree(snapshot(area.path()), tree);
    return 0;
}
