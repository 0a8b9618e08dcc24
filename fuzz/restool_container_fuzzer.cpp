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

void listAndTest(const std::string& name, ByteView file, ContainerFormat format) {
    ContainerRead read = readContainer(format, file);
    require(read.container.has_value() != !read.error.empty(), "a container or a reason, never both");
    if (!read.container) return;
    const Container& container = *read.container;
    require(container.format == format, "the format asked for");

    std::vector<EntryResult> results;
    for (const ContainerEntry& entry : container.entries) {
        if (format == ContainerFormat::VolumeIndex) break;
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
    // A plain index may list 65535 names from a few bytes (entrySize 0);
    // its report is the same code as for ten, at a thousandfold the cost.
    if (container.entries.size() > 1024) return;
    OpenedContainer opened{InputFile{name, InputBytes(file.begin(), file.end())}, container};
    const bool tested = format != ContainerFormat::VolumeIndex;
    printContainerTable(nowhere(), opened, tested ? &results : nullptr);
    const std::string json =
        containerJson(opened, tested ? &results : nullptr).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    require(!json.empty(), "a JSON document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string name = (data[0] & 1) ? "vol.cnf" : "in.bin";
    const ByteView file(data + 1, size - 1);
    const DetectedRead detected = readDetected(name, file);
    if (detected.format) {
        if (*detected.format != ContainerFormat::VolumeIndex)
            require(detected.read.container.has_value(), "a detected container reads");
        const ContainerRead again = readContainer(*detected.format, file);
        require(detected.read.error == again.error && detected.read.container.has_value() == again.container.has_value() &&
                    (!again.container || detected.read.container->entries.size() == again.container->entries.size()),
                "detection gives what reading as the detected format gives");
    } else {
        require(!detected.read.container && detected.read.error.empty(), "no format, nothing read");
    }
    for (ContainerFormat format :
         {ContainerFormat::Resource, ContainerFormat::Archive, ContainerFormat::VolumeIndex})
        listAndTest(name, file, format);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }
