// restool's `extract` against unpackres and unarchive on the same fuzzed
// container: every entry that both accept has the same bytes from both.
// unpackres accepts an entry when it prints "ok" for it, unarchive when it
// gets past it, restool when it writes its file. Only names that one entry
// alone has are compared (programs may differ on which of several entries
// of a name is kept).
//
// Input: a settings byte (bits 0-1: a resource file, an archive, a volume
// index with resource files beside it, a resource file; bit 2: restool
// decodes on four threads), then the container. A volume index is split at
// each "@@@@": vol.cnf, then up to three resource files RES0, RES1, RES2.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "commands.h"
#include "fuzz_support.h"
#include "reference_reading.h"
#include "resource_file.h"
#include "volume_index.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kBudget = 1 << 20;
constexpr std::size_t kMaxListed = 64;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

enum class Kind { Resource, Archive, Volume };

// One entry as both runs meet it, in the order both handle them: for a
// volume index, every listed resource file's entries in turn.
struct Met {
    std::string name;
    std::uint32_t storedSize = 0;
    std::uint64_t size = 0;
    bool restoolReads = true;  // restool reads the container that holds it
    bool legacyAccepts = false;
};

// The entries of a resource file that unpackres meets: all of a table that
// fits, else those wholly in the file before it ends (restool reads no
// entry of such a file).
void appendResourceEntries(FileBytes file, std::vector<Met>& met) {
    if (const auto table = referenceResourceTable(file)) {
        for (const ReferenceEntry& entry : *table) met.push_back(Met{entry.name, entry.storedSize, entry.size, true});
        return;
    }
    if (file.size() < 4 || ((file[2] << 8) | file[3]) != 30) return;
    const std::size_t count = (std::size_t{file[0]} << 8) | file[1];
    for (std::size_t i = 0; i < count && 4 + (i + 1) * 30 <= file.size(); ++i) {
        // A table of these whole entries alone.
        Bytes whole(file.begin(), file.begin() + 4);
        whole.insert(whole.end(), file.begin() + 4 + i * 30, file.begin() + 4 + (i + 1) * 30);
        whole[0] = 0;
        whole[1] = 1;
        const ReferenceEntry entry = referenceResourceTable(whole)->front();
        met.push_back(Met{entry.name, entry.storedSize, entry.size, false});
    }
}

// Consumes `expected` from the front of `printed` when it is there.
bool take(std::string_view& printed, const std::string& expected) {
    if (printed.substr(0, expected.size()) != expected) return false;
    printed.remove_prefix(expected.size());
    return true;
}

// unpackres's lines for the entries of one resource file, from the front of
// `printed`: marks those it says "ok" for. False once the lines end or
// differ (the run stopped).
bool markResourceLines(std::string_view& printed, const std::string& directory, std::vector<Met>& met,
                       std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        const std::string path = directory + "/" + met[i].name;
        if (take(printed, "ERROR: unable to open '" + path + "' for writing\n")) continue;
        if (!take(printed, "unpacking '" + path + "' ... ")) return false;
        const std::string sizes =
            ", packedSize " + std::to_string(met[i].storedSize) + " unpackedSize " + std::to_string(met[i].size) + "\n";
        const auto verdictEnd = printed.find(sizes);
        if (verdictEnd == std::string_view::npos) return false;
        met[i].legacyAccepts = printed.substr(0, verdictEnd) == "ok";
        printed.remove_prefix(verdictEnd + sizes.size());
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Kind kinds[] = {Kind::Resource, Kind::Archive, Kind::Volume, Kind::Resource};
    const Kind kind = kinds[data[0] & 3];
    const unsigned jobs = (data[0] & 4) ? 4 : 1;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::map<std::string, std::string> files;
    std::string containerName;
    switch (kind) {
    case Kind::Resource:
        containerName = "in.res";
        files.emplace(containerName, input);
        break;
    case Kind::Archive:
        containerName = "in.arc";
        files.emplace(containerName, input);
        break;
    case Kind::Volume: {
        containerName = "vol.cnf";
        const auto parts = splitAtMarkers(input, 4);
        files.emplace(containerName, parts[0]);
        for (std::size_t i = 1; i < parts.size(); ++i) files.emplace("RES" + std::to_string(i - 1), parts[i]);
        break;
    }
    }
    for (const auto& [name, content] : files) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
        const bool fits = kind == Kind::Archive                             ? archiveFitsBudget(bytes, content.size(), kBudget)
                          : kind == Kind::Volume && name == containerName ? volumeIndexFitsBudget(content, kBudget, kMaxListed)
                                                                            : resourceFileFitsBudget(bytes, content.size(), kBudget);
        if (!fits) return 0;
    }

    ScratchDir& area = scratch();
    require(chdir(area.path().c_str()) == 0, "working directory set");
    area.clear();
    const fs::path place = area / "c";
    const fs::path legacyDirectory = area / "legacy";
    const fs::path restoolDirectory = area / "restool";
    fs::create_directory(place);
    fs::create_directory(legacyDirectory);
    for (const auto& [name, content] : files) writeFile(place / name, Bytes(content.begin(), content.end()));
    const fs::path container = place / containerName;
    const auto bytesOf = [&files](const std::string& name) {
        const std::string& content = files.at(name);
        return FileBytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    };

    // The entries both runs meet, in order.
    std::vector<Met> met;
    std::vector<std::pair<std::string, std::size_t>> listed;  // a volume index: file, first of its entries
    if (kind == Kind::Archive) {
        if (const auto directory = referenceArchiveDirectory(bytesOf(containerName)))
            for (const ReferenceEntry& entry : *directory)
                met.push_back(Met{entry.name, entry.storedSize, entry.size, true});
    } else if (kind == Kind::Resource) {
        appendResourceEntries(bytesOf(containerName), met);
    } else if (const auto index = referenceVolumePlainIndex(bytesOf(containerName), kBudget)) {
        if (const auto volume = referenceVolumeNames(*index)) {
            for (const std::string& name : volume->names) {
                listed.emplace_back(name, met.size());
                if (plainName(name) && files.count(name)) appendResourceEntries(bytesOf(name), met);
            }
        }
    }

    // The legacy program.
    startCapturingStandardOutput();
    if (kind == Kind::Resource) {
        // What unpackres's main does with a resource file.
        std::FILE* stream = std::fopen(container.c_str(), "rb");
        require(stream != nullptr, "container opened");
        (void)unpackAndClose(stream, container.string(), legacyDirectory.string());
    } else if (kind == Kind::Archive) {
        require(chdir(legacyDirectory.c_str()) == 0, "working directory set");
        std::FILE* stream = std::fopen(container.c_str(), "rb");
        require(stream != nullptr, "container opened");
        ArchiveIndex index = readArchiveIndex(stream);
        const ArchiveFailure failure =
            index.failure == ArchiveFailure::None ? extractEntries(stream, index.first.get()) : index.failure;
        std::fclose(stream);
        // Every entry it names before the one it stopped at was extracted
        // whole.
        const std::string printed = capturedStandardOutput();
        std::string_view rest(printed);
        std::size_t reached = 0;
        while (reached < met.size() && take(rest, "Extracting \"" + met[reached].name + "\"\n")) ++reached;
        if (failure != ArchiveFailure::None && reached > 0) --reached;
        for (std::size_t i = 0; i < reached; ++i) met[i].legacyAccepts = true;
    } else {
        require(chdir(place.c_str()) == 0, "working directory set");
        (void)unpackVolumeIndex("vol.cnf", legacyDirectory.string());
    }
    if (kind != Kind::Archive) {
        const std::string printed = capturedStandardOutput();
        std::string_view rest(printed);
        if (kind == Kind::Resource) {
            markResourceLines(rest, legacyDirectory.string(), met, 0, met.size());
        } else if (rest.substr(0, 4) == "--- " && rest.find('\n') != std::string_view::npos) {
            rest.remove_prefix(rest.find('\n') + 1);
            for (std::size_t i = 0; i < listed.size(); ++i) {
                const std::size_t end = i + 1 < listed.size() ? listed[i + 1].second : met.size();
                if (take(rest, "ERROR: Unable to open resource file " + listed[i].first + "\n")) continue;
                if (!take(rest, "--- Unpacking resource file " + listed[i].first + ":\n")) break;
                if (!markResourceLines(rest, legacyDirectory.string(), met, listed[i].second, end)) break;
            }
        }
    }
    require(chdir(area.path().c_str()) == 0, "working directory set");

    ExtractOptions options;
    options.file = container.string();
    if (kind == Kind::Resource) options.format = restool::Format::Resource;
    if (kind == Kind::Archive) options.format = restool::Format::Archive;
    options.directory = restoolDirectory.string();
    // unpackres puts every listed file's entries in one folder, as --flat
    // does (which writes nothing when two listed files share a name).
    options.flat = kind == Kind::Volume;
    options.quiet = true;
    options.jobs = jobs;
    (void)runExtract(options);

    std::map<std::string, std::size_t> entriesOfName;
    for (const Met& entry : met) ++entriesOfName[entry.name];
    for (const Met& entry : met) {
        if (entriesOfName[entry.name] != 1 || !entry.legacyAccepts || !entry.restoolReads) continue;
        if (!fs::is_regular_file(restoolDirectory / entry.name)) continue;
        require(fs::is_regular_file(legacyDirectory / entry.name), "an entry the legacy program accepts is written");
        require(readFile(legacyDirectory / entry.name) == readFile(restoolDirectory / entry.name),
                "an entry both accept has the same bytes from both");
    }
    return 0;
}
