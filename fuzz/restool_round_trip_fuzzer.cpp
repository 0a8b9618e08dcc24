// Round trip through restool's writing paths: entries whose names and bytes
// come from the input are made files, `create` builds a container of each
// format from them, and `list`, `test` and `extract` (to files, again over
// them, and to standard output) must give every entry back byte for byte.
// Names the writers refuse (not plain, too long, the same letter case
// aside), no entries at all, and an existing output without --force must
// be refused with nothing written. The JSON document of create tells the
// file written, its entries and its size, or that none was.
//
// Input: a settings byte (bits 0-1 the format: res, arc, vol, res; bit 2
// --store; bit 3 the format from the output's name rather than --format;
// bit 4 an output file already there; bit 5 --force; bit 6 four jobs; bit 7
// extract a selection), an --entry-size byte (0: none; for a resource file
// or an archive only 0xFF gives one), a selection byte (bits 0-4 which
// entry, bits 5-7 how many of its first characters, then '*'), then
// entries: a name length (low 5 bits), the name, a 16-bit little-endian
// data length, the data.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_writer.h"
#include "fuzz_support.h"
#include "reference_reading.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 32;
constexpr std::uint64_t kBudget = 1 << 20;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

struct Entry {
    std::string name;
    Bytes data;
};

struct Plan {
    ContainerFormat format = ContainerFormat::Resource;
    bool storeOnly = false;
    bool formatFromName = false;
    bool outputExists = false;
    bool force = false;
    unsigned jobs = 1;
    std::optional<std::uint16_t> entrySize;
    std::optional<std::string> pattern;  // one name pattern for extract
    std::vector<Entry> entries;
};

// A name that a file in a directory can have: no '/' and no NUL.
bool fileCanHave(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string flipCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

std::optional<Plan> planOf(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    Plan plan;
    const std::uint8_t settings = input.byte();
    const ContainerFormat formats[] = {ContainerFormat::Resource, ContainerFormat::Archive,
                                       ContainerFormat::VolumeIndex, ContainerFormat::Resource};
    plan.format = formats[settings & 3];
    plan.storeOnly = settings & 4;
    plan.formatFromName = settings & 8;
    plan.outputExists = settings & 16;
    plan.force = settings & 32;
    plan.jobs = (settings & 64) ? 4 : 1;
    const std::uint8_t entrySize = input.byte();
    if (plan.format == ContainerFormat::VolumeIndex ? entrySize != 0 : entrySize == 0xFF) plan.entrySize = entrySize;
    const std::uint8_t selector = input.byte();
    while (!input.atEnd() && plan.entries.size() < kMaxEntries) {
        Entry entry;
        entry.name = input.text(input.byte() & 31);
        const auto bytes = input.bytes(input.u16());
        entry.data.assign(bytes.begin(), bytes.end());
        if (!fileCanHave(entry.name)) return std::nullopt;
        plan.entries.push_back(std::move(entry));
    }
    if ((settings & 128) && !plan.entries.empty() && plan.format != ContainerFormat::VolumeIndex) {
        const std::string& name = plan.entries[(selector & 31) % plan.entries.size()].name;
        const std::size_t keep = selector >> 5;
        const std::string start = flipCase(name.substr(0, keep));
        if (start.find_first_of("*?[\\") == std::string::npos) plan.pattern = keep < name.size() ? start + "*" : start;
    }
    return plan;
}

// The exit status `create` must give: 2 for no entries, names the format
// cannot hold or an --entry-size it cannot take, 1 for an output that
// exists without --force, 0 otherwise.
int expectedCreateStatus(const Plan& plan) {
    if (plan.entrySize && (plan.format != ContainerFormat::VolumeIndex || *plan.entrySize < 8)) return 2;
    if (plan.entries.empty()) return 2;
    std::vector<std::string> names;
    for (const Entry& entry : plan.entries) names.push_back(entry.name);
    if (!namesFit(names, nameMaxOf(plan.format))) return 2;
    if (plan.outputExists && !plan.force) return 1;
    return 0;
}

std::string outputName(const Plan& plan) {
    if (!plan.formatFromName) return "container.bin";
    switch (plan.format) {
    case ContainerFormat::Resource: return "NEW.RES";
    case ContainerFormat::Archive: return "new.arc";
    case ContainerFormat::VolumeIndex: return "vol.cnf";
    }
    return "";
}

std::optional<restool::Format> formatOption(const Plan& plan) {
    if (plan.formatFromName) return std::nullopt;
    return restool::formatFromKey(formatKey(plan.format));
}

// The new container read directly: every entry in order under its name,
// decoding to its data; coded only when that is smaller, never with --store.
void checkContainerFile(const Plan& plan, const Bytes& file) {
    if (plan.format == ContainerFormat::VolumeIndex) {
        if (plan.storeOnly)
            require(file.size() < 7 || !std::equal(file.begin(), file.begin() + 7, "ABASECP"),
                    "--store writes the plain index");
        const std::optional<Bytes> index = referenceVolumePlainIndex(file, kBudget);
        require(index.has_value(), "the new index reads");
        const std::optional<ReferenceVolume> volume = referenceVolumeNames(*index);
        require(volume && volume->names.size() == plan.entries.size(), "the new index lists every name");
        require(volume->entrySize == plan.entrySize.value_or(8), "the new index has the entry size asked for");
        for (std::size_t i = 0; i < plan.entries.size(); ++i)
            require(volume->names[i] == plan.entries[i].name, "the new index lists each name in order");
        require(index->size() == 4 + std::size_t{volume->entrySize} * plan.entries.size(),
                "the new index holds nothing more");
        return;
    }
    const auto table =
        plan.format == ContainerFormat::Resource ? referenceResourceTable(file) : referenceArchiveDirectory(file);
    require(table && table->size() == plan.entries.size(), "the new container's table holds every entry");
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const ReferenceEntry& entry = (*table)[i];
        require(entry.name == plan.entries[i].name, "each entry keeps its name and place");
        const ReferenceDecoding decoded = referenceDecode(file, entry, kBudget);
        require(decoded.kind == ReferenceDecoding::Decoded && decoded.bytes == plan.entries[i].data,
                "each entry decodes to its data");
        if (entry.method != ReferenceMethod::Stored) {
            require(!plan.storeOnly, "--store codes no entry");
            require(entry.storedSize < plan.entries[i].data.size(), "an entry is coded only when that is smaller");
        }
    }
}

// The names of `document`'s first container's entries are the entries'
// (where a name is valid UTF-8; others are replaced in JSON).
void checkJsonNames(const nlohmann::json& entries, const Plan& plan) {
    require(entries.size() == plan.entries.size(), "the JSON document lists every entry");
    for (std::size_t i = 0; i < plan.entries.size(); ++i) {
        const std::string& name = plan.entries[i].name;
        try {
            (void)nlohmann::json(name).dump();
        } catch (const nlohmann::json::type_error&) {
            continue;
        }
        require(entries[i]["name"] == name, "the JSON document names each entry");
        if (plan.format != ContainerFormat::VolumeIndex)
            require(entries[i]["size"] == plan.entries[i].data.size(), "the JSON document gives each entry's size");
    }
}

void checkListAndTest(const Plan& plan, const std::string& container) {
    for (const bool decode : {false, true}) {
        InventoryOptions options;
        options.files = {container};
        options.format = formatOption(plan);
        options.json = true;
        options.jobs = plan.jobs;
        startCapturingStandardOutput();
        const int status = decode ? runTest(options) : runList(options);
        const std::string printed = capturedStandardOutput();
        const nlohmann::json document = nlohmann::json::parse(printed, nullptr, false);
        require(!document.is_discarded(), "one JSON document on standard output");
        require(status == 0 && document["status"] == 0, "list and test read the new container");
        checkJsonNames(document["containers"][0]["entries"], plan);
        if (decode && plan.format != ContainerFormat::VolumeIndex) {
            require(document["containers"][0]["failed"] == 0, "test finds no entry failed");
            for (const auto& row : document["containers"][0]["entries"])
                require(row["result"] == "ok", "test finds every entry ok");
        }
    }
}

// extract's line for each file written, in entry order: the path and the
// size. A name outside printable ASCII may be shown escaped, so only the
// rest of its line is compared; a plain name holds no ':', so the first ": "
// after the directory ends the name shown.
bool sameLines(const std::string& printed, const fs::path& directory, const std::vector<const Entry*>& written) {
    std::string_view rest(printed);
    const std::string start = directory.string() + "/";
    for (const Entry* entry : written) {
        if (!rest.starts_with(start)) return false;
        rest.remove_prefix(start.size());
        const auto nameEnd = rest.find(": ");
        if (nameEnd == std::string_view::npos || nameEnd == 0) return false;
        const bool printable =
            std::all_of(entry->name.begin(), entry->name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
        if (printable && rest.substr(0, nameEnd) != entry->name) return false;
        rest.remove_prefix(nameEnd);
        const std::string tail = ": " + std::to_string(entry->data.size()) + " bytes\n";
        if (!rest.starts_with(tail)) return false;
        rest.remove_prefix(tail.size());
    }
    return rest.empty();
}

bool selected(const Plan& plan, const std::string& name) {
    if (!plan.pattern) return true;
    const std::string pattern = foldedName(*plan.pattern);
    const std::string folded = foldedName(name);
    if (pattern.back() != '*') return folded == pattern;
    return folded.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
}

ExtractOptions extractOptions(const Plan& plan, const std::string& container, const fs::path& directory) {
    ExtractOptions options;
    options.file = container;
    options.format = formatOption(plan);
    options.directory = directory.string();
    options.jobs = plan.jobs;
    if (plan.pattern) options.names = {*plan.pattern};
    return options;
}

// What extract left in `directory`: exactly `expected`, and no directory
// at all when it had nothing to write.
void requireExtracted(const fs::path& directory, const Tree& expected) {
    if (expected.empty()) {
        require(!fs::exists(directory), "extract makes its directory only when it writes a file");
        return;
    }
    requireSameTree(snapshot(directory), expected);
}

// extract to files, then again over them (refused entry by entry without
// --force, the files left as they are), then to standard output.
void checkExtraction(const Plan& plan, const std::string& container) {
    const fs::path directory = scratch() / "extracted";
    Tree expected;
    std::vector<const Entry*> written;
    std::string concatenated;
    for (const Entry& entry : plan.entries) {
        if (!selected(plan, entry.name)) continue;
        expected.insert_or_assign(entry.name, TreeNode(text(entry.data)));
        written.push_back(&entry);
        concatenated += text(entry.data);
    }

    for (const bool again : {false, true}) {
        ExtractOptions options = extractOptions(plan, container, directory);
        options.force = again && plan.force;
        startCapturingStandardOutput();
        const int status = runExtract(options);
        const std::string printed = capturedStandardOutput();
        const bool refused = again && !plan.force && !expected.empty();
        require(status == (refused ? 1 : 0), "extract writes every entry, over existing files only with --force");
        require(refused ? printed.empty() : sameLines(printed, directory, written), "one line per file written");
        requireExtracted(directory, expected);
    }

    ExtractOptions options = extractOptions(plan, container, scratch() / "unused");
    options.toStandardOutput = true;
    startCapturingStandardOutput();
    const int status = runExtract(options);
    require(status == 0 && capturedStandardOutput() == concatenated, "--stdout gives every entry's bytes in order");
    require(!fs::exists(scratch() / "unused"), "--stdout creates no directory");
}

// A volume index: each listed name is given a resource file beside it that
// holds the entry's data under that name. False when a listed name is the
// index's own.
bool placeListedFiles(const Plan& plan, const fs::path& index) {
    for (const Entry& entry : plan.entries)
        if (entry.name == index.filename().string()) return false;
    for (const Entry& entry : plan.entries) {
        // Stored plain: these files are the setting, not what is tested.
        const WriteResult written =
            writeContainer(ContainerFormat::Resource, {entryFromData(entry.name, entry.data)}, {.storeOnly = true});
        require(written.ok(), "a resource file of one entry is written");
        writeFile(index.parent_path() / entry.name, *written);
    }
    return true;
}

// extract on the index must go through every resource file it lists,
// each into a folder of the listed name.
void checkVolumeExtraction(const Plan& plan, const fs::path& index) {
    const fs::path directory = scratch() / "extracted";
    startCapturingStandardOutput();
    const int status = runExtract(extractOptions(plan, index.string(), directory));
    const std::string printed = capturedStandardOutput();
    Tree expected;
    std::string_view rest(printed);
    bool sameLines = true;
    for (const Entry& entry : plan.entries) {
        expected.emplace(entry.name, TreeNode::directory());
        expected.emplace(entry.name + "/" + entry.name, TreeNode(text(entry.data)));
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            sameLines = false;
            break;
        }
        const std::string_view line = rest.substr(0, end + 1);
        rest.remove_prefix(end + 1);
        const bool printable = std::all_of(entry.name.begin(), entry.name.end(),
                                           [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
        const std::string tail = ": " + std::to_string(entry.data.size()) + " bytes\n";
        sameLines = sameLines &&
                    (printable ? line == (directory / entry.name / entry.name).string() + tail : line.ends_with(tail));
    }
    require(status == 0 && sameLines && rest.empty(), "extract goes through every resource file the index lists");
    requireExtracted(directory, expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Plan> plan = planOf(data, size);
    if (!plan) return 0;
    ScratchDir& area = scratch();
    area.clear();

    CreateOptions create;
    for (std::size_t i = 0; i < plan->entries.size(); ++i) {
        const Entry& entry = plan->entries[i];
        const fs::path directory = area / "in" / std::to_string(i);
        fs::create_directories(directory);
        if (entry.name != "." && entry.name != "..") writeFile(directory / entry.name, entry.data);
        create.files.push_back((directory / entry.name).string());
    }
    const fs::path outputDirectory = area / "out";
    fs::create_directory(outputDirectory);
    const std::string output = (outputDirectory / outputName(*plan)).string();
    const std::string old = "an older file";
    if (plan->outputExists) writeFile(output, Bytes(old.begin(), old.end()));
    create.output = output;
    create.format = formatOption(*plan);
    create.storeOnly = plan->storeOnly;
    create.entrySize = plan->entrySize;
    create.force = plan->force;
    create.json = true;

    startCapturingStandardOutput();
    const int status = runCreate(create);
    const nlohmann::json report = nlohmann::json::parse(capturedStandardOutput(), nullptr, false);
    const int expected = expectedCreateStatus(*plan);
    require(status == expected, "create writes exactly what the format can hold");
    require(!report.is_discarded() && report["status"] == status, "create --json gives one document with its status");
    const Tree written = snapshot(outputDirectory);
    if (status == 0) {
        const auto& file = report["written"];
        require(file.size() == 1 && file[0]["file"] == output && file[0]["entries"] == plan->entries.size() &&
                    file[0]["bytes"] == written.begin()->second.content.size(),
                "create --json tells the file written, its entries and its size");
    } else {
        require(report["written"].empty(), "create --json tells no file written when it wrote none");
    }
    if (status != 0) {
        require(written == (plan->outputExists ? Tree{{outputName(*plan), TreeNode(old)}} : Tree{}),
                "a refused create writes nothing and leaves what was there");
        return 0;
    }
    require(written.size() == 1 && written.count(outputName(*plan)) == 1, "create writes its output and nothing else");
    const std::string& bytes = written.begin()->second.content;
    checkContainerFile(*plan, Bytes(bytes.begin(), bytes.end()));
    if (plan->format == ContainerFormat::VolumeIndex) {
        if (!placeListedFiles(*plan, output)) return 0;
        checkListAndTest(*plan, output);
        checkVolumeExtraction(*plan, output);
    } else {
        checkListAndTest(*plan, output);
        checkExtraction(*plan, output);
    }
    return 0;
}
