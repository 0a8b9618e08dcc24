// Entries that share stored data, with the declared sizes brought to just
// under, at or just past the bound B past which restool refuses to decode
// them. What `test` and `extract` say and do about every entry is held
// against a reference (entry_outcomes.h) that finds sharing by trying every
// pair of stored ranges and computes B from its definition (S + what S
// bytes of the format's coded data give at most): test's results and its
// notes and refusals on standard error; extract's files, its line per file
// and its messages; the status of both; on one thread and on four.
//
// Input: a settings byte (bit 0: an archive, else a resource file; bit 1:
// --allow-shared; bits 2-4: the declared sizes together end at B - 3 ...
// B + 4; bit 5: no entry brings them there), then the entries as
// damaged_containers.h reads them, most of them pointing into the blocks
// of others.
#include <cstdint>
#include <string>

#include "commands.h"
#include "damaged_containers.h"
#include "entry_outcomes.h"
#include "fuzz_support.h"
#include "test_command_check.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 24;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

// What test's findings say here.
const TestCheckWords kTestWords{"an entry sharing data past the bound is not decoded, and only then",
                                "test notes each entry that shares data, naming the first it overlaps"};

void checkExtract(const std::string& path, ContainerFormat format, unsigned jobs, bool allowShared,
                  const ExpectedContainer& expected) {
    const fs::path directory = scratch() / ("out" + std::to_string(jobs));
    ExtractOptions options;
    options.file = path;
    options.format = restool::formatFromKey(formatKey(format));
    options.directory = directory.string();
    options.jobs = jobs;
    options.allowShared = allowShared;
    startCapturingStandardOutput();
    StandardErrorCapture errors;
    const int status = runExtract(options);
    const std::string messages = errors.finish();
    const std::string printed = capturedStandardOutput();
    Tree files;
    std::string lines;
    for (const ExpectedEntry& entry : expected.entries) {
        if (entry.failed()) continue;
        files.emplace(entry.table.name, TreeNode(text(entry.bytes)));
        lines += (directory / entry.table.name).string() + ": " + std::to_string(entry.bytes.size()) + " bytes\n";
    }
    require(status == (expected.failed() > 0 ? 1 : 0), "extract's status is 1 exactly when an entry failed");
    require(messages == expectedExtractMessages(path, expected),
            "extract refuses each entry sharing data past the bound, and only those, naming the first it overlaps");
    require(printed == lines, "extract prints a line for each file it writes");
    if (files.empty())
        require(!fs::exists(directory), "extract makes no directory when it writes nothing");
    else
        requireSameTree(snapshot(directory), files);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    const std::uint8_t settings = input.byte();
    const ContainerFormat format = (settings & 1) ? ContainerFormat::Archive : ContainerFormat::Resource;
    const bool allowShared = settings & 2;
    const std::int64_t delta = static_cast<std::int64_t>((settings >> 2) & 7) - 3;
    DamagedContainer container = damagedContainer(input, format, kMaxEntries, true);
    if (!(settings & 32)) declareUpTo(container, delta, referenceBound);
    const std::optional<ExpectedContainer> expected = expectedEntries(format, container.file, allowShared);
    require(expected.has_value(), "a forged container's table fits");

    ScratchDir& area = scratch();
    area.clear();
    const fs::path path = area / "c.bin";
    writeFile(path, container.file);
    for (const unsigned jobs : {1u, 4u}) {
        requireTestAsExpected(path.string(), format, jobs, allowShared, std::nullopt, *expected, kTestWords);
        checkExtract(path.string(), format, jobs, allowShared, *expected);
    }
    return 0;
}
