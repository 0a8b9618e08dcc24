// A whole volume index with resource files beside it, through
// unpackVolumeIndex, against what the layouts and the plain decoder say the
// run prints, writes and ends with (legacy_outcomes.h). The input is split
// at each "@@@@": the first part is vol.cnf, the next up to three are the
// resource files RES0, RES1 and RES2 that an index may list.
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "legacy_outcomes.h"
#include "volume_index.h"

namespace {

constexpr std::uint64_t kBudget = 1 << 20;
constexpr std::size_t kMaxListed = 64;
// Longer than the 8 characters a listed name can have, so that no index
// can name it.
constexpr const char* kOutputDirectory = "unpacked-output";

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Listed names are opened relative to the working directory.
    require(chdir(scratch().path().c_str()) == 0, "working directory set");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitAtMarkers(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    if (!volumeIndexFitsBudget(parts[0], kBudget, kMaxListed)) return 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(parts[i].data());
        if (!resourceFileFitsBudget(bytes, parts[i].size(), kBudget)) return 0;
    }

    ScratchDir& area = scratch();
    area.clear();
    std::map<std::string, std::string> present{{"vol.cnf", std::string(parts[0])}};
    for (std::size_t i = 1; i < parts.size(); ++i) present.emplace("RES" + std::to_string(i - 1), parts[i]);
    for (const auto& [name, content] : present) writeFile(area / name, Bytes(content.begin(), content.end()));
    std::filesystem::create_directory(area / kOutputDirectory);

    startCapturingStandardOutput();
    const int status = unpackVolumeIndex("vol.cnf", kOutputDirectory);
    const std::string printed = capturedStandardOutput();

    const VolumeRun expected = expectVolumeIndex(present, kOutputDirectory);
    require(status == expected.status, "the exit status the index and its files call for");
    require(printed == expected.printed, "one line per listed file and per entry, with its verdict");
    Tree tree{{kOutputDirectory, TreeNode::directory()}};
    for (const auto& [name, content] : present) tree.emplace(name, TreeNode(content));
    for (const auto& [name, content] : expected.files)
        tree.emplace(std::string(kOutputDirectory) + "/" + name, TreeNode(content));
    requireSameTree(snapshot(area.path()), tree);
    return 0;
}
