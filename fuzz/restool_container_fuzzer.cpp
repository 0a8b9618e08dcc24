// Arbitrary bytes through what restool's list and test do: format
// detection, reading as every format, the table and the JSON document of
// the container, and decoding every entry in memory. The first byte picks
// the file name (bit 0: "vol.cnf", which selects the volume index by name).
#include <cstdint>
#include <cstdio>
#include <string>

#include "container_report.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "fuzz_support.h"
#include "lzss_format.h"
#include "packed_block_format.h"

namespace {

std::FILE* nowhere() {
    static std::FILE* stream = std::fopen("/dev/null", "w");
    return stream;
}

std::size_t entryCount(const AnyContainer& read) {
    if (const VolumeIndex* index = std::get_if<VolumeIndex>(&read)) return index->files.size();
    return std::get<Container>(read).entries.size();
}

// A plain index may list 65535 names from a few bytes (entrySize 0);
// its report is the same code as for ten, at a thousandfold the cost.
constexpr std::size_t kMostReported = 1024;

void listIndex(const std::string& name, ByteView file, const VolumeIndex& index) {
    if (index.files.size() > kMostReported) return;
    const OpenedVolumeIndex opened{InputFile{name, InputBytes(file.begin(), file.end())}, index};
    std::fputs(containerTable(opened).c_str(), nowhere());
    const std::string json = containerJson(opened).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    require(!json.empty(), "a JSON document");
}

void listAndTest(const std::string& name, ByteView file, ContainerFormat format) {
    const Result<AnyContainer> read = readContainer(format, file);
    if (!read) {
        require(!read.reason().empty(), "a reason for a file that does not read");
        return;
    }
    require(formatOf(*read) == format, "the format asked for");
    if (const VolumeIndex* index = std::get_if<VolumeIndex>(&*read)) {
        listIndex(name, file, *index);
        return;
    }
    const Container& container = std::get<Container>(*read);

    std::vector<EntryResult> results;
    for (const ContainerEntry& entry : container.entries) {
        const DecodedEntry decoded = decodeEntry(file, entry);
        results.push_back(decoded.result);
        if (decoded.result != EntryResult::Ok) {
            require(decoded.bytes.empty(), "no bytes from a failed entry");
            continue;
        }
        require(storedDataInFile(file, entry), "good entries lie inside the file");
        require(decoded.bytes.size() == entry.size, "a good entry has its declared size");
        if (entry.method == EntryMethod::Packed)
            require(entry.size <= maxPackedOutput(entry.storedSize), "within the packed bound");
        if (entry.method == EntryMethod::Lzss)
            require(entry.size <= maxLzssOutput(entry.storedSize), "within the LZSS bound");
    }
    if (container.entries.size() > kMostReported) return;
    const OpenedContainer opened{InputFile{name, InputBytes(file.begin(), file.end())}, container};
    printContainerTable(nowhere(), opened, &results);
    const std::string json =
        containerJson(opened, &results).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    require(!json.empty(), "a JSON document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string name = (data[0] & 1) ? "vol.cnf" : "in.bin";
    const ByteView file(data + 1, size - 1);
    const Result<AnyContainer> detected = readContainerFile(name, file);
    if (detected) {
        const Result<AnyContainer> again = readContainer(formatOf(*detected), file);
        require(again && entryCount(*again) == entryCount(*detected),
                "detection gives what reading as the detected format gives");
    } else if (detected.reason().starts_with("damaged volume index: ")) {
        // Only a volume index is known by its name or magic alone: the
        // others are detected by reading well.
        const Result<AnyContainer> again = readContainer(ContainerFormat::VolumeIndex, file);
        require(!again && "damaged volume index: " + again.reason() == detected.reason(),
                "detection gives what reading as the detected format gives");
    } else {
        require(detected.reason() == "not a resource file, archive or volume index", "no format, nothing read");
    }
    for (ContainerFormat format :
         {ContainerFormat::Resource, ContainerFormat::Archive, ContainerFormat::VolumeIndex})
        listAndTest(name, file, format);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }
