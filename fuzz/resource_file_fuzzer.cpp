// A whole resource file through unpackResourceFile, into a scratch
// directory.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "resource_file.h"
#include "names.h"

namespace {

constexpr std::uint64_t kBudget = 4 << 20;

ScratchArea& scratch() {
    static ScratchArea area;
    return area;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!resourceFileFitsBudget(data, size, kBudget)) return 0;
    ScratchArea& area = scratch();
    area.clear();
    const std::string input = (area / "in.res").string();
    writeFile(input, Bytes(data, data + size));
    std::filesystem::create_directory(area / "out");

    std::FILE* stream = std::fopen(input.c_str(), "rb");
    require(stream != nullptr, "input opened");
    const UnpackStop stop = unpackResourceFile(stream, (area / "out").string());
    std::fclose(stream);
    (void)stop;

    // Only plain files directly inside out/, and the input unchanged.
    for (const auto& [name, entry] : snapshot(area.path())) {
        if (name == "in.res") {
            require(entry == TreeNode(std::string(data, data + size)),
                    "input left unchanged");
        } else if (name != "out") {
            require(name.rfind("out/", 0) == 0, "nothing written outside out/");
            require(isPlainFileName(name.substr(4)), "outputs are plain files inside out/");
            require(entry.isFile(), "outputs are regular files");
        }
    }
    return 0;
}
