// Building a patch's produced files from one original container, over
// untrusted bytes: the input is split at "@@@@" into the original and the
// patch. Every reference the patch makes is checked against the original,
// what it builds is bounded by what the original and the patch hold, and
// building is the same each time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "patch_building.h"
#include "patch_format.h"
#include "patch_inputs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitAtMarkers(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    if (parts.size() != 2) return 0;
    const auto bytesOf = [](std::string_view part) { return std::vector<std::uint8_t>(part.begin(), part.end()); };
    const std::vector<std::uint8_t> patchBytes = bytesOf(parts[1]);
    Result<Patch> patch = readPatch(patchBytes);
    if (!patch) return 0;
    std::vector<LoadedFile> needed;
    needed.push_back(loadedFromBytes("original", "original", bytesOf(parts[0])));
    std::uint64_t decoded = needed[0].bytes.size();
    for (std::size_t i = 0; i < needed[0].entryCount(); ++i)
        if (const Container* container = needed[0].container()) decoded += container->entries[i].size;
    for (const ProducedFile& produced : patch->produced) {
        Result<std::vector<std::uint8_t>> built = buildProduced(produced, needed);
        Result<std::vector<std::uint8_t>> again = buildProduced(produced, needed);
        require(built.ok() == again.ok(), "building is the same each time");
        if (!built) {
            require(!built.reason().empty(), "a file that cannot be built says why");
            continue;
        }
        require(*built == *again, "building gives the same bytes each time");
        // Every byte comes from the original (its file or an entry decoded,
        // each once) or from the patch, or is a table the writer laid out.
        require(built->size() <= decoded + 90 * std::uint64_t{patchBytes.size()} + 65536 * 40,
                "what is built is bounded by what the original and the patch hold");
    }
    return 0;
}
