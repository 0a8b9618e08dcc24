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

// 4194304, the limit handed to archiveFitsBudget; an input that does not fit is skipped before any
// file is touched.
constexpr std::uint64_t kBudget = 4 << 20;

// Built on the first call and kept for the life of the process, so the initializer and each run
// work in the same directory.
ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

// Puts the reader's failure in the terms of the expected run. The two cases that break out of the
// switch are not outcomes a small archive may have, so they end in a failed requirement.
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

// Runs once, before the inputs. The directory has to exist before the process can move into it,
// and extraction then writes relative to it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directory(scratch() / "out");
    require(chdir((scratch() / "out").c_str()) == 0, "working directory set");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!archiveFitsBudget(data, size, kBudget)) return 0;
    ScratchDir& area = scratch();
    // Only the contents of "out" are removed, since the directory itself is the working directory.
    // A file left by the run before would show up as an unexpected one in the final comparison.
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
    // Extraction needs a complete chain; when reading the directory fails, that failure stands as
    // the outcome of the run.
    if (failure == ArchiveFailure::None) failure = extractEntries(archive, index.first.get());
    std::fclose(archive);
    const std::string printed = capturedStandardOutput();
    std::size_t records = 0;
    // Counted after a failed read too, and before the reset below releases the chain.
    for (const ArchiveEntry* entry = index.first.get(); entry != nullptr; entry = entry->next.get()) ++records;
    index.first.reset();

    const ArchiveRun expected = expectArchive(FileBytes(data, size));
    require((index.failure == ArchiveFailure::None) == expected.directoryRead,
            "the directory reads when its records are there");
    require(records == expected.records, "the chain holds every record read");
    require(failureOf(failure) == expected.failure, "the failure the archive calls for");
    require(printed == expected.printed, "one line per entry extracted");
    // The archive is part of the expected tree with its input bytes, so a run that altered it
    // fails as surely as one that leaves out a file or writes one too many.
    Tree tree{{"archive", TreeNode(std::string(data, data + size))}, {"out", TreeNode::directory()}};
    for (const auto& [name, content] : expected.files) tree.emplace("out/" + name, TreeNode(content));
    requireSameTree(snapshot(area.path()), tree);
    return 0;
}
