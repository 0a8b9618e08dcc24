// A whole archive through readArchiveIndex and extractEntries, extracting
// into a scratch directory that is the working directory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "archive.h"
#include "fuzz_support.h"
#include "names.h"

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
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

    std::FILE* archive = std::fopen(path.c_str(), "rb");
    require(archive != nullptr, "archive opened");
    ArchiveIndex index = readArchiveIndex(archive);
    ArchiveFailure failure = index.failure;
    if (failure == ArchiveFailure::None) failure = extractEntries(archive, index.first.get());
    std::fclose(archive);

    // A complete run leaves one file per distinct name, of the stored size
    // (stored entries) or of N (compressed ones); the last entry of a name wins.
    std::map<std::string, std::uint64_t> expectedSizes;
    std::size_t entries = 0;
    for (const ArchiveEntry* entry = index.first.get(); entry != nullptr; entry = entry->next.get()) {
        ++entries;
        std::uint64_t length = entry->size;
        if (entry->compressed) {
            length = entry->size >= 4 && std::uint64_t{entry->offset} + 4 <= size
                         ? u32At(data + entry->offset)
                         : 0;
        }
        expectedSizes[entry->name] = length;
    }
    index.first.reset();
    if (index.failure == ArchiveFailure::None) {
        // The count follows the readers' end-of-file rule.
        const std::size_t count = size >= 2 ? (data[0] | (std::size_t{data[1]} << 8))
                                  : size == 1 ? (0xFF00 | data[0])
                                              : 0xFFFF;
        require(entries == count,
                "the chain holds every directory record");
    }

    const Tree tree = snapshot(area.path());
    for (const auto& [name, entry] : tree) {
        if (name == "archive") {
            require(entry == TreeNode(std::string(data, data + size)),
                    "archive left unchanged");
        } else if (name != "out") {
            require(name.rfind("out/", 0) == 0, "nothing written outside the working directory");
            const std::string fileName = name.substr(4);
            require(isPlainFileName(fileName), "outputs are plain files in the working directory");
            require(entry.isFile(), "outputs are regular files");
            require(expectedSizes.count(fileName) == 1, "every output names an entry");
            if (failure == ArchiveFailure::None) {
                require(entry.content.size() == expectedSizes[fileName],
                        "outputs have their full length");
            }
        }
    }
    return 0;
}
