// restool's `replace` on a fuzzed container with fuzzed edits. Either the
// request is refused, exactly when something in it cannot be done (the
// container does not read, an entry's data lies outside it, a name to
// replace or remove is not there, the new list of names does not fit the
// format, a kept block cannot stand, the output exists without --force),
// and then the container and every other file stay as they were; or the new
// container holds the entries in their new order, the untouched ones with
// their stored blocks byte for byte and the edited ones decoding to their
// new data, checked by reading the layout directly.
//
// Input: a settings byte (bits 0-1: the container is "data.bin" read by
// detection, "data.bin" with --format res or arc, or "vol.cnf"; bit 2
// --store; bit 3 -o copy.bin; bit 4 copy.bin already there; bit 5 --force),
// the container's length (16 bits, little-endian) and bytes, then edits: a
// kind byte (0 replace NAME=FILE, 1 remove NAME, 2 add FILE; modulo 3), a
// name length (low 5 bits), the name, a 16-bit little-endian data length,
// the data.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "format_detection.h"
#include "fuzz_support.h"
#include "reference_reading.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEdits = 16;
// A volume index may list thousands of names, or entries of up to 64 KiB,
// from a few kilobytes; packing such an index again is the same code as for
// a few small ones, at a hundredfold the cost.
constexpr std::size_t kMaxEntries = 256;
constexpr std::size_t kMaxIndex = 16 << 10;
constexpr std::uint64_t kBudget = 1 << 20;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

struct Edit {
    enum Kind { Replace, Remove, Add };
    Kind kind = Replace;
    std::string name;
    Bytes data;
};

struct Request {
    std::string containerName = "data.bin";
    std::optional<ContainerFormat> format;
    bool storeOnly = false;
    bool toCopy = false;
    bool copyExists = false;
    bool force = false;
    Bytes container;
    std::vector<Edit> edits;
};

std::optional<Request> requestOf(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    Request request;
    const std::uint8_t settings = input.byte();
    if ((settings & 3) == 1) request.format = ContainerFormat::Resource;
    if ((settings & 3) == 2) request.format = ContainerFormat::Archive;
    if ((settings & 3) == 3) request.containerName = "vol.cnf";
    request.storeOnly = settings & 4;
    request.toCopy = settings & 8;
    request.copyExists = request.toCopy && (settings & 16);
    request.force = settings & 32;
    const auto container = input.bytes(input.u16());
    request.container.assign(container.begin(), container.end());
    while (!input.atEnd() && request.edits.size() < kMaxEdits) {
        Edit edit;
        edit.kind = static_cast<Edit::Kind>(input.byte() % 3);
        edit.name = input.text(input.byte() & 31);
        const auto bytes = input.bytes(input.u16());
        edit.data.assign(bytes.begin(), bytes.end());
        // An added file is named after the entry: a file name cannot hold
        // '/' or NUL.
        if (edit.kind == Edit::Add &&
            (edit.name.empty() || edit.name.find_first_of(std::string("/\0", 2)) != std::string::npos))
            return std::nullopt;
        request.edits.push_back(std::move(edit));
    }
    return request;
}

// One entry of the container that replace must write.
struct Planned {
    std::string name;
    bool kept = false;
    ReferenceEntry original;  // when kept: as the old container's table has it
    Bytes data;               // when fresh
};

struct Outcome {
    int status = 0;  // 0 written, 1 not written (the output exists, a NAME not there), 2 refused
    // Through a volume index, a NAME not there is told (1) only once the
    // files it lists are read, which may be refused first (2): either.
    bool listedFilesDecide = false;
    ContainerFormat format = ContainerFormat::Resource;
    std::uint16_t entrySize = 0;  // volume index
    bool tooLarge = false;        // the input is not tried (see kMaxEntries)
    bool writes = true;           // when not refused: the output is written
    std::vector<Planned> entries;
};

// The old container's entries, read directly from the layout.
std::optional<std::vector<ReferenceEntry>> originalEntries(ContainerFormat format, FileBytes file,
                                                           std::uint16_t& entrySize) {
    if (format == ContainerFormat::Resource) return referenceResourceTable(file);
    if (format == ContainerFormat::Archive) return referenceArchiveDirectory(file);
    const std::optional<Bytes> index = referenceVolumePlainIndex(file, kBudget);
    const std::optional<ReferenceVolume> volume = index ? referenceVolumeNames(*index) : std::nullopt;
    if (!volume) return std::nullopt;
    entrySize = volume->entrySize;
    std::vector<ReferenceEntry> entries;
    for (const std::string& name : volume->names)
        entries.push_back(ReferenceEntry{name, 0, 0, 0, ReferenceMethod::Stored});
    return entries;
}

// A NAME that no entry has: nothing written, status 1, as in every command.
Outcome notThere(Outcome outcome) {
    outcome.status = 1;
    return outcome;
}

// The same through a volume index, whose listed files are read first.
Outcome notThereThroughIndex(Outcome outcome, const Request& request) {
    if (request.toCopy) return outcome;  // -o is refused before
    outcome.status = 1;
    outcome.listedFilesDecide = true;
    return outcome;
}

// What replace must do with `request`, worked out from the request alone:
// the format comes from restool's detection (its readers are held against
// the layouts by restool_container), everything else from the layouts.
Outcome expectedOutcome(const Request& request) {
    Outcome outcome;
    outcome.status = 2;
    const FileBytes file(request.container);
    const Result<AnyContainer> read = readContainerFile(request.containerName, file, request.format);
    if (!read) return outcome;
    outcome.format = formatOf(*read);
    const bool volume = outcome.format == ContainerFormat::VolumeIndex;
    const std::size_t readCount =
        volume ? std::get<VolumeIndex>(*read).files.size() : std::get<Container>(*read).entries.size();
    const std::optional<std::vector<ReferenceEntry>> original =
        originalEntries(outcome.format, file, outcome.entrySize);
    require(original && original->size() == readCount, "the container's table as read directly");
    const std::size_t most = original->size() + request.edits.size();
    outcome.tooLarge = original->size() > kMaxEntries || (volume && most * outcome.entrySize > kMaxIndex);
    if (outcome.tooLarge) return outcome;

    for (const ReferenceEntry& entry : *original) {
        if (!volume && std::uint64_t{entry.offset} + entry.storedSize > file.size()) return outcome;
        outcome.entries.push_back(Planned{entry.name, true, entry, {}});
    }
    const auto find = [&](const std::string& name) {
        return std::find_if(outcome.entries.begin(), outcome.entries.end(),
                            [&](const Planned& p) { return foldedName(p.name) == foldedName(name); });
    };
    // Through a volume index the files of --add are read first. The run
    // then reaches the listed files (and -o is refused) when an edit is
    // more than a change of the index's own list: a replacement, a removal
    // of a name the index does not list as it stands, an addition that is
    // not a resource file. Removals of names it lists stay with the index,
    // also one that an earlier removal has taken off already (a NAME not
    // there, as in every container).
    bool reachesListedFiles = false;
    for (const Edit& edit : request.edits) {
        if (!volume) break;
        if (edit.kind == Edit::Add && (edit.name == "." || edit.name == "..")) return outcome;
        if (edit.kind == Edit::Replace) reachesListedFiles = true;
        if (edit.kind == Edit::Remove && find(edit.name) == outcome.entries.end()) reachesListedFiles = true;
        if (edit.kind == Edit::Add &&
            !readContainerFile(edit.name, FileBytes(edit.data), ContainerFormat::Resource).ok())
            reachesListedFiles = true;
    }
    // Replacements first, then removals, then additions, each in order.
    bool changed = false;
    for (const Edit& edit : request.edits) {
        if (edit.kind != Edit::Replace) continue;
        if (edit.name.empty()) return outcome;
        // NAME=FILE is cut at its first '=': a NAME that holds one names
        // the entry before it, which is not there (a NAME not there), or
        // is there with a FILE of that NAME's rest, which is not there
        // either (refused).
        const std::size_t equals = edit.name.find('=');
        if (equals == 0) return outcome;
        // Through a volume index the entries are in the listed files, which
        // hold none of these names.
        if (volume) return notThereThroughIndex(outcome, request);
        if (equals != std::string::npos)
            return find(edit.name.substr(0, equals)) != outcome.entries.end() ? outcome : notThere(outcome);
        const auto at = find(edit.name);
        if (at == outcome.entries.end()) return notThere(outcome);
        // Bytes the entry holds already change nothing: a kept entry stays
        // as it stands.
        if (at->kept) {
            const ReferenceDecoding decoded = referenceDecode(file, at->original, kBudget);
            if (decoded.kind == ReferenceDecoding::Decoded && decoded.bytes == edit.data) continue;
        } else if (at->data == edit.data) {
            continue;
        }
        at->kept = false;
        at->data = edit.data;
        changed = true;
    }
    for (const Edit& edit : request.edits) {
        if (edit.kind != Edit::Remove) continue;
        const auto at = find(edit.name);
        if (at == outcome.entries.end())
            return reachesListedFiles ? notThereThroughIndex(outcome, request) : notThere(outcome);
        // Every entry of the name in any letter case.
        for (auto next = find(edit.name); next != outcome.entries.end(); next = find(edit.name))
            outcome.entries.erase(next);
        changed = true;
    }
    for (const Edit& edit : request.edits) {
        if (edit.kind != Edit::Add) continue;
        // "." and ".." name directories, which cannot be read as a file.
        if (edit.name == "." || edit.name == "..") return outcome;
        // A volume index lists a file added only when it is a resource
        // file; any other goes into a listed file, which these requests
        // do not provide: not tried.
        if (volume && !readContainerFile(edit.name, FileBytes(edit.data), ContainerFormat::Resource).ok()) {
            outcome.tooLarge = true;
            return outcome;
        }
        Planned added;
        added.name = edit.name;
        if (!volume) added.data = edit.data;
        outcome.entries.push_back(std::move(added));
        changed = true;
    }

    // In place, a request that changes no entry's bytes writes nothing, and
    // builds nothing that could be refused.
    outcome.writes = request.toCopy || changed;
    if (!outcome.writes) {
        outcome.status = 0;
        return outcome;
    }
    std::vector<std::string> names;
    for (const Planned& entry : outcome.entries) names.push_back(entry.name);
    if (!namesFit(names, nameMaxOf(outcome.format))) return outcome;
    if (volume && outcome.entrySize < 8) return outcome;
    outcome.status = request.copyExists && !request.force ? 1 : 0;
    return outcome;
}

// The new container read directly holds the planned entries.
void checkNewContainer(const Outcome& outcome, const Request& request, const Bytes& written) {
    const FileBytes file(written);
    if (outcome.format == ContainerFormat::VolumeIndex) {
        const std::optional<Bytes> index = referenceVolumePlainIndex(file, kBudget);
        const std::optional<ReferenceVolume> volume = index ? referenceVolumeNames(*index) : std::nullopt;
        require(volume && volume->names.size() == outcome.entries.size(), "the new index lists every name");
        require(volume->entrySize == outcome.entrySize, "the new index keeps the entry size");
        for (std::size_t i = 0; i < outcome.entries.size(); ++i)
            require(volume->names[i] == outcome.entries[i].name, "the new index lists each name in its place");
        return;
    }
    const auto table =
        outcome.format == ContainerFormat::Resource ? referenceResourceTable(file) : referenceArchiveDirectory(file);
    require(table && table->size() == outcome.entries.size(), "the new table holds every entry");
    for (std::size_t i = 0; i < outcome.entries.size(); ++i) {
        const Planned& planned = outcome.entries[i];
        const ReferenceEntry& entry = (*table)[i];
        require(entry.name == planned.name, "each entry has its name and place");
        require(std::uint64_t{entry.offset} + entry.storedSize <= file.size(),
                "each stored block lies in the new file");
        if (planned.kept) {
            const ReferenceEntry& old = planned.original;
            require(entry.method == old.method && entry.storedSize == old.storedSize &&
                        (entry.method == ReferenceMethod::Lzss || entry.size == old.size),
                    "an untouched entry keeps its method and sizes");
            require(std::equal(written.begin() + entry.offset, written.begin() + entry.offset + entry.storedSize,
                               request.container.begin() + old.offset),
                    "an untouched entry keeps its stored bytes");
            continue;
        }
        const ReferenceDecoding decoded = referenceDecode(file, entry, kBudget);
        require(decoded.kind == ReferenceDecoding::Decoded && decoded.bytes == planned.data,
                "an edited entry reads back exactly");
        if (request.storeOnly) require(entry.method == ReferenceMethod::Stored, "--store codes no new entry");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Request> request = requestOf(data, size);
    if (!request) return 0;
    const Outcome expected = expectedOutcome(*request);
    if (expected.tooLarge) return 0;
    ScratchDir& area = scratch();
    area.clear();

    const fs::path place = area / "c";
    fs::create_directory(place);
    const fs::path container = place / request->containerName;
    const fs::path copy = place / "copy.bin";
    writeFile(container, request->container);
    const std::string old = "an older file";
    if (request->copyExists) writeFile(copy, Bytes(old.begin(), old.end()));
    const Tree before = snapshot(place);

    ReplaceOptions options;
    options.container = container.string();
    if (request->format) options.format = restool::formatFromKey(formatKey(*request->format));
    options.storeOnly = request->storeOnly;
    options.force = request->force;
    if (request->toCopy) options.output = copy.string();
    for (std::size_t i = 0; i < request->edits.size(); ++i) {
        const Edit& edit = request->edits[i];
        const fs::path directory = area / "edits" / std::to_string(i);
        fs::create_directories(directory);
        const fs::path file = directory / (edit.kind == Edit::Add ? edit.name : "data");
        if (edit.kind != Edit::Remove && edit.name != "." && edit.name != "..") writeFile(file, edit.data);
        switch (edit.kind) {
        case Edit::Replace: options.replacements.push_back(edit.name + "=" + file.string()); break;
        case Edit::Remove: options.removals.push_back(edit.name); break;
        case Edit::Add: options.additions.push_back(file.string()); break;
        }
    }

    const int status = runReplace(options);
    require(status == expected.status || (expected.listedFilesDecide && status == 2),
            "replace is refused exactly when the request cannot be done");
    const Tree after = snapshot(place);
    if (status != 0) {
        require(after == before, "a refused replace leaves the container and every other file as they were");
        return 0;
    }
    if (!expected.writes) {
        require(after == before, "a replace that changes nothing writes nothing");
        return 0;
    }
    Tree others = after;
    const std::string written = (request->toCopy ? copy : container).filename().string();
    require(others.count(written) == 1, "replace writes its output");
    const Bytes newContainer(others[written].content.begin(), others[written].content.end());
    others.erase(written);
    Tree untouched = before;
    untouched.erase(written);
    require(others == untouched, "replace writes its output and nothing else");
    checkNewContainer(expected, *request, newContainer);
    return 0;
}
