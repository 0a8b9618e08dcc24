// restool's `extract` against unpackres and unarchive on the same fuzzed
// container: every entry that both accept has the same bytes from both.
// unpackres accepts an entry when it prints "ok" for it, unarchive when it
// gets past it, restool when it writes its file. Only names that one entry
// alone has are compared (programs may differ on which of several entries
// of a name is kept).
//
// restool's `extract --keep-damaged` on the same files: every entry it
// writes that the legacy program wrote a file for has the legacy program's
// bytes (it writes nothing for sizes the data cannot give); an entry is
// marked damaged exactly when the legacy program said it was (unpackres's
// "READ ERROR" or "CRC ERROR", the entry unarchive stopped at); what the
// plain run wrote it writes the same; its status is 1 when some entry is
// damaged, and 0 when nothing is and no entry failed otherwise. An entry
// whose name is not plain is written by neither and judged by no path (as
// a path, "./B" is B's file).
//
// Input: a settings byte (bits 0-1: a resource file, an archive, a volume
// index with resource files beside it, a resource file; bit 2: restool
// decodes on four threads), then the container. A volume index is split at
// each "@@@@": vol.cnf, then up to three resource files RES0, RES1, RES2.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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
    // Whether the legacy program found it damaged; unknown when the run
    // stopped before it, or at it for another reason.
    std::optional<bool> legacyDamaged = std::nullopt;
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
        const std::string_view verdict = printed.substr(0, verdictEnd);
        met[i].legacyAccepts = verdict == "ok";
        if (verdict == "ok" || verdict == "READ ERROR" || verdict == "CRC ERROR")
            met[i].legacyDamaged = verdict != "ok";
        printed.remove_prefix(verdictEnd + sizes.size());
    }
    return true;
}

// A name as restool's JSON gives it: "name_hex" for one that is not UTF-8.
std::string reportedName(const nlohmann::json& written) {
    if (!written.contains("name_hex")) return written.at("name").get<std::string>();
    const std::string hex = written.at("name_hex").get<std::string>();
    std::string name;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        name += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return name;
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
        const bool fits = kind == Kind::Archive ? archiveFitsBudget(bytes, content.size(), kBudget)
                          : kind == Kind::Volume && name == containerName
                              ? volumeIndexFitsBudget(content, kBudget, kMaxListed)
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
    bool containerReads = false;  // a resource file or an archive whose table or directory reads
    if (kind == Kind::Archive) {
        const auto directory = referenceArchiveDirectory(bytesOf(containerName));
        containerReads = directory.has_value();
        if (directory)
            for (const ReferenceEntry& entry : *directory)
                met.push_back(Met{entry.name, entry.storedSize, entry.size, true});
    } else if (kind == Kind::Resource) {
        containerReads = referenceResourceTable(bytesOf(containerName)).has_value();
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
        for (std::size_t i = 0; i < reached; ++i) met[i].legacyDamaged = false;
        if (failure != ArchiveFailure::None && reached > 0) {
            --reached;
            if (failure == ArchiveFailure::UnexpectedEof)
                met[reached].legacyDamaged = true;
            else
                met[reached].legacyDamaged.reset();
        }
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

    // Again, keeping what decodes of a damaged entry.
    const fs::path salvageDirectory = area / "salvage";
    ExtractOptions salvage = options;
    salvage.directory = salvageDirectory.string();
    salvage.quiet = false;
    salvage.json = true;
    salvage.keepDamaged = true;
    startCapturingStandardOutput();
    const int salvageStatus = runExtract(salvage);
    const nlohmann::json report = nlohmann::json::parse(capturedStandardOutput());
    std::map<std::string, bool> markedDamaged;  // by name: written, and marked damaged
    bool anyDamaged = false;
    for (const auto& written : report.at("written")) {
        const bool damaged = written.at("result") != "ok";
        anyDamaged = anyDamaged || damaged;
        markedDamaged[reportedName(written)] = damaged;
    }
    require(!anyDamaged || salvageStatus != 0, "a damaged entry written gives a failing status");
    if (containerReads && report.at("failed").empty())
        require(salvageStatus == (anyDamaged ? 1 : 0), "status 1 exactly when some entry is damaged");

    std::map<std::string, std::size_t> entriesOfName;
    for (const Met& entry : met) ++entriesOfName[entry.name];
    for (const Met& entry : met) {
        if (entriesOfName[entry.name] != 1 || !entry.restoolReads) continue;
        // A name that is not plain is written by neither program; as a path
        // it may well lead to another entry's file ("./B" to B's).
        if (!plainName(entry.name)) {
            require(markedDamaged.count(entry.name) == 0, "an entry whose name is not plain is not written");
            continue;
        }
        const fs::path salvaged = salvageDirectory / entry.name;
        const bool salvageWrote = fs::is_regular_file(salvaged);
        if (fs::is_regular_file(restoolDirectory / entry.name)) {
            require(salvageWrote && readFile(salvaged) == readFile(restoolDirectory / entry.name),
                    "what the plain run writes, --keep-damaged writes the same");
        }
        if (salvageWrote) {
            const auto mark = markedDamaged.find(entry.name);
            require(mark != markedDamaged.end(), "a file written is reported");
            // An empty block at an offset past the end reads fine to the
            // legacy programs; restool reports it as data outside the file.
            if (entry.legacyDamaged && (*entry.legacyDamaged || entry.storedSize != 0))
                require(mark->second == *entry.legacyDamaged, "marked damaged exactly when the legacy program says so");
            if (fs::is_regular_file(legacyDirectory / entry.name))
                require(readFile(legacyDirectory / entry.name) == readFile(salvaged),
                        "a damaged entry kept has the legacy program's bytes");
        }
        if (!entry.legacyAccepts) continue;
        if (!fs::is_regular_file(restoolDirectory / entry.name)) continue;
        require(fs::is_regular_file(legacyDirectory / entry.name), "an entry the legacy program accepts is written");
        require(readFile(legacyDirectory / entry.name) == readFile(restoolDirectory / entry.name),
                "an entry both accept has the same bytes from both");
    }
    return 0;
}
