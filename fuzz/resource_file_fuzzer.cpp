// A whole resource file through unpackResourceFile, into a scratch
// directory, against what the layout and the plain decoder say the run
// prints, writes and stops on (legacy_outcomes.h): every line, the stop
// reason, and every output file's existence, size and bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "legacy_outcomes.h"
#include "resource_file.h"

namespace {

constexpr std::uint64_t kBudget = 4 << 20;

// Built on the first call and reused for each later input; the static's destructor runs at normal
// exit.
ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

// The entry number is compared only for TruncatedTable, the one kind for which ResourceStop gives
// it a meaning.
bool sameStop(const UnpackStop& stop, const ResourceStop& expected) {
    switch (expected.kind) {
    case ResourceStop::None: return stop.kind == UnpackStop::None;
    case ResourceStop::EntrySize: return stop.kind == UnpackStop::EntrySize;
    case ResourceStop::SizeOrder: return stop.kind == UnpackStop::SizeOrder;
    case ResourceStop::TruncatedTable: return stop.kind == UnpackStop::TruncatedTable && stop.entry == expected.entry;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Comes before anything is written or unpacked, so an input asking for more than 4 MiB costs
    // nothing on disk.
    if (!resourceFileFitsBudget(data, size, kBudget)) return 0;
    ScratchDir& area = scratch();
    // Files left by the previous input would appear in the snapshot below and fail the comparison.
    area.clear();
    const std::string input = (area / "in.res").string();
    const std::string outputDirectory = (area / "out").string();
    writeFile(input, Bytes(data, data + size));
    std::filesystem::create_directory(outputDirectory);

    // Starts right before the run and drops what earlier inputs printed, so the captured text
    // belongs to this input alone.
    startCapturingStandardOutput();
    std::FILE* stream = std::fopen(input.c_str(), "rb");
    require(stream != nullptr, "input opened");
    const UnpackStop stop = unpackResourceFile(stream, outputDirectory);
    std::fclose(stream);
    const std::string printed = capturedStandardOutput();

    std::string expectedPrinted;
    ExpectedFiles files;
    const ResourceStop expectedStop =
        expectResourceFile(FileBytes(data, size), outputDirectory, expectedPrinted, files);
    require(sameStop(stop, expectedStop), "the stop reason the input calls for");
    require(printed == expectedPrinted, "one line per entry, with its verdict");
    Tree expected{{"in.res", TreeNode(std::string(data, data + size))}, {"out", TreeNode::directory()}};
    for (const auto& [name, content] : files) expected.emplace("out/" + name, TreeNode(content));
    // The snapshot covers the whole scratch area, not just out: a changed in.res or a file written
    // beside out also counts as a difference.
    requireSameTree(snapshot(area.path()), expected);
    return 0;
}
