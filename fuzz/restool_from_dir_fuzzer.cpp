// `--from-dir` on a folder generated from the input, the rebuilt container
// read directly and checked entry by entry.
//
// Flat (`replace CONTAINER --from-dir DIR`): a resource file or an archive
// written by the library from the input's entries, and a folder of files
// named as entries in any letter case (holding new bytes or the entry's
// own) and of files that match nothing. Every entry a file matches in any
// letter case, with other bytes, decodes to the file's bytes; every other
// entry keeps its stored block, method and sizes; each file that matches
// nothing is noted; two files that match one entry refuse the run with
// nothing written; a folder that changes nothing leaves the container as
// it was, with its note.
//
// A volume set (`create vol.cnf --from-dir DIR`): folders, each the entries
// of one resource file, and loose files beside them. The index lists the
// folders in name order and each resource file holds its folder's files in
// name order with their bytes; loose files are noted; a name that does not
// fit (8 characters for a folder, 13 for an entry, no two the same letter
// case aside), an empty folder or no folder refuses the run, nothing
// written.
//
// Through a volume index (`replace vol.cnf --from-dir DIR`): resource
// files R1.RES.. listed by vol.cnf, entries whose names may stand in
// several of them, and a folder of either layout: a file in the folder of a
// listed file (named as it is listed, in any letter case) replaces the
// entry of its name in that file only; a file directly in the folder
// replaces it in the one listed file that holds it, and a name several
// listed files hold refuses the run, nothing written. Only the resource
// files with a change are written, the index and the others keep their
// bytes.
//
// Input: a settings byte (bit 0: a volume set; bit 1: an archive; bit 2:
// --store; bit 3: through a volume index). Flat: an entry count (low 4 bits), entries (a name length, low
// 4 bits, the name, a length byte, the data), then files (a target byte: below
// 0x80 entry t, else a name of no entry; a letter-case mask; a length byte,
// 0 for the entry's own bytes, else one more than the data's, the data). A
// volume set: a folder count (low 3 bits), each folder a name and a file
// count (low 3 bits) of files (a name, a length byte, the data), then a
// count of loose files (low 2 bits) and those. Through an index: a count of
// resource files (1 + low 2 bits), each an entry count (1 + low 3 bits) and
// entries (a name, a length byte, the data), then files as for flat, the
// target byte's low 7 bits choosing among all entries of all the files and
// its bit 7 putting the file in the folder of the file that holds the
// entry (the mask's low bits give the folder's letter case, its high bits
// the file's). A name is a length byte
// (1 + low 4 bits) of letters from "AaBb1." (no '.' in folders).
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_writer.h"
#include "fuzz_support.h"
#include "reference_reading.h"

namespace fs = std::filesystem;

namespace {

// A rebuild command run with --json, what it printed caught: its status,
// standard error, and the one JSON document standard output must hold.
struct RebuildRun {
    int status;
    std::string told;
    nlohmann::json document;
};

template <typename Options, typename Command>
RebuildRun runRebuild(Options options, Command command, const char* what) {
    options.json = true;
    startCapturingStandardOutput();
    StandardErrorCapture errors;
    RebuildRun run{command(options), {}, {}};
    run.told = errors.finish();
    run.document = nlohmann::json::parse(capturedStandardOutput(), nullptr, false);
    require(!run.document.is_discarded(), what);
    return run;
}

constexpr std::uint64_t kBudget = 1 << 20;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

std::string flipCase(std::string name, std::uint8_t mask) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!(mask & (1u << (i % 8)))) continue;
        char& c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return name;
}

std::string generatedName(InputCursor& input, bool folder) {
    const std::uint8_t b = input.byte();
    const char* letters = folder ? "AaBb1C" : "AaBb1.";
    std::string name;
    const std::size_t length = 1 + (b & 15);
    for (std::size_t i = 0; i < length; ++i) name += letters[input.byte() % 6];
    return name;
}

Bytes bytesOf(InputCursor& input, std::size_t length) {
    const auto part = input.bytes(length);
    return Bytes(part.begin(), part.end());
}

void replaceFromFolder(InputCursor& input, std::uint8_t settings) {
    const ContainerFormat format = (settings & 2) ? ContainerFormat::Archive : ContainerFormat::Resource;
    std::vector<NewEntry> entries;
    const std::size_t count = 1 + (input.byte() & 15);
    for (std::size_t i = 0; i < count && !input.atEnd(); ++i) {
        std::string name = input.text(input.byte() & 15);
        Bytes data = bytesOf(input, input.byte());
        entries.push_back(entryFromData(std::move(name), std::move(data)));
    }
    // Messages show other bytes escaped; the names here are what is
    // judged, not how they are shown.
    for (const NewEntry& entry : entries)
        if (std::any_of(entry.name.begin(), entry.name.end(), [](char c) { return c < 0x20 || c >= 0x7F; })) return;
    const WriteResult written = writeContainer(format, entries, {});
    if (entries.empty() || !written.ok()) return;
    const Bytes original = *written;

    std::map<std::string, Bytes> files;  // as the folder holds them, by name
    for (std::size_t i = 0; i < 24 && !input.atEnd(); ++i) {
        const std::uint8_t target = input.byte();
        const std::uint8_t mask = input.byte();
        const std::uint8_t length = input.byte();
        std::string name;
        if (target < 0x80) {
            const NewEntry& entry = entries[target % entries.size()];
            name = flipCase(entry.name, mask);
            files[name] = length == 0 ? entry.bytes : bytesOf(input, length - 1);
        } else {
            // Built in steps: g++ 12 warns wrongly of an overlapping copy
            // in "x" + std::to_string(n) + ".new".
            name = "x";
            name += std::to_string(target & 0x7F);
            name += ".new";
            name = flipCase(name, mask);
            files[name] = bytesOf(input, length);
        }
    }

    ScratchDir& area = scratch();
    area.clear();
    const fs::path container = area / "c.bin";
    const fs::path folder = area / "dir";
    fs::create_directory(folder);
    writeFile(container, original);
    for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);

    // What must happen, from the names alone: the files each entry matches
    // in any letter case (the map keeps them in name order).
    std::string messages;
    std::optional<std::string> refusal;
    std::vector<std::string> used;
    std::vector<std::optional<Bytes>> replacement(entries.size());
    for (std::size_t e = 0; e < entries.size() && !refusal; ++e) {
        std::vector<std::string> same;
        for (const auto& entry : files)
            if (foldedName(entry.first) == foldedName(entries[e].name)) same.push_back(entry.first);
        if (same.size() > 1)
            refusal = "restool: " + folder.string() + ": '" + same[0] + "' and '" + same[1] + "' both match entry '" +
                      entries[e].name + "'; nothing written\n";
        if (same.size() != 1) continue;
        used.push_back(same[0]);
        if (files[same[0]] != entries[e].bytes) replacement[e] = files[same[0]];
    }
    std::vector<std::string> unmatched;
    if (!refusal)
        for (const auto& entry : files)
            if (std::find(used.begin(), used.end(), entry.first) == used.end()) {
                unmatched.push_back((folder / entry.first).string());
                messages += "restool: " + unmatched.back() + ": matches no entry, not used\n";
            }
    const std::size_t replaced = static_cast<std::size_t>(
        std::count_if(replacement.begin(), replacement.end(), [](const auto& r) { return r.has_value(); }));
    if (!refusal && replaced == 0)
        messages += "restool: " + container.string() + ": no entry changed; nothing written\n";

    ReplaceOptions options;
    options.container = container.string();
    options.fromDirectory = folder.string();
    options.storeOnly = settings & 4;
    const auto [status, told, document] = runRebuild(options, runReplace, "replace --json prints one document");
    const Bytes after = readFile(container);
    if (refusal) {
        require(status == 2 && told == *refusal, "two files that match one entry refuse the run");
        require(after == original, "a refused run leaves the container as it was");
        return;
    }
    require(status == 0, "replace --from-dir takes every file that matches an entry in any letter case");
    require(told == messages, "each file that matches no entry is noted, and a folder that changes nothing");
    require(document["unmatched"].size() == unmatched.size(), "the JSON document lists the files not used");
    if (replaced == 0) {
        require(after == original && document["written"].empty(), "a folder that changes nothing writes nothing");
        return;
    }
    require(document["written"].size() == 1 && document["written"][0]["replaced"].size() == replaced,
            "the JSON document counts the entries replaced");

    const auto oldTable =
        format == ContainerFormat::Archive ? referenceArchiveDirectory(original) : referenceResourceTable(original);
    const auto newTable =
        format == ContainerFormat::Archive ? referenceArchiveDirectory(after) : referenceResourceTable(after);
    require(oldTable && newTable && newTable->size() == entries.size(), "the rebuilt container holds every entry");
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const ReferenceEntry& entry = (*newTable)[e];
        const ReferenceEntry& old = (*oldTable)[e];
        require(entry.name == entries[e].name, "each entry keeps its name and place");
        if (!replacement[e]) {
            require(entry.method == old.method && entry.storedSize == old.storedSize && entry.size == old.size &&
                        std::equal(after.begin() + entry.offset, after.begin() + entry.offset + entry.storedSize,
                                   original.begin() + old.offset),
                    "an entry no file changed keeps its stored block");
            continue;
        }
        const ReferenceDecoding decoded = referenceDecode(after, entry, kBudget);
        require(decoded.kind == ReferenceDecoding::Decoded && decoded.bytes == *replacement[e],
                "an entry a file matches in any letter case decodes to the file's bytes");
    }
}

void createVolumeSet(InputCursor& input, std::uint8_t settings) {
    std::map<std::string, std::map<std::string, Bytes>> folders;
    std::map<std::string, Bytes> loose;
    const std::size_t folderCount = input.byte() & 7;
    for (std::size_t f = 0; f < folderCount && !input.atEnd(); ++f) {
        std::map<std::string, Bytes>& files = folders[generatedName(input, true)];
        const std::size_t fileCount = input.byte() & 7;
        for (std::size_t i = 0; i < fileCount && !input.atEnd(); ++i) {
            std::string name = generatedName(input, false);
            Bytes bytes = bytesOf(input, input.byte());
            if (name != "." && name != "..") files[name] = std::move(bytes);
        }
    }
    const std::size_t looseCount = input.byte() & 3;
    for (std::size_t i = 0; i < looseCount && !input.atEnd(); ++i) {
        std::string name = generatedName(input, false);
        Bytes bytes = bytesOf(input, input.byte());
        if (folders.count(name) == 0 && name != "." && name != "..") loose[name] = std::move(bytes);
    }

    ScratchDir& area = scratch();
    area.clear();
    const fs::path top = area / "set";
    const fs::path out = area / "out";
    fs::create_directory(top);
    fs::create_directory(out);
    for (const auto& [folder, files] : folders) {
        fs::create_directory(top / folder);
        for (const auto& [name, bytes] : files) writeFile(top / folder / name, bytes);
    }
    for (const auto& [name, bytes] : loose) writeFile(top / name, bytes);

    std::string notes;
    for (const auto& entry : loose)
        notes += "restool: " + (top / entry.first).string() + ": not in the folder of a resource file, not used\n";
    std::vector<std::string> listed;
    bool fits = !folders.empty();
    for (const auto& [folder, files] : folders) {
        listed.push_back(folder);
        std::vector<std::string> names;
        for (const auto& file : files) names.push_back(file.first);
        fits = fits && !files.empty() && namesFit(names, nameMaxOf(ContainerFormat::Resource));
    }
    fits = fits && namesFit(listed, nameMaxOf(ContainerFormat::VolumeIndex));

    CreateOptions options;
    options.output = (out / "vol.cnf").string();
    options.fromDirectory = top.string();
    options.storeOnly = settings & 4;
    const auto [status, told, document] = runRebuild(options, runCreate, "create --json prints one document");
    require(told.starts_with(notes), "each loose file is noted");
    const Tree written = snapshot(out);
    if (!fits) {
        require(status == 2 && written.empty(),
                "a set whose names do not fit, or with a folder empty, is refused whole");
        return;
    }
    require(status == 0 && told == notes, "a set whose names fit is written");
    require(written.size() == folders.size() + 1 && document["written"].size() == folders.size() + 1,
            "the index and one resource file for each folder are written, and nothing else");

    const std::string& indexBytes = written.at("vol.cnf").content;
    const std::optional<Bytes> index = referenceVolumePlainIndex(Bytes(indexBytes.begin(), indexBytes.end()), kBudget);
    const std::optional<ReferenceVolume> volume = index ? referenceVolumeNames(*index) : std::nullopt;
    require(volume && volume->names == listed, "the index lists the folders in name order");
    for (const auto& [folder, files] : folders) {
        require(written.count(folder) == 1, "each folder becomes the resource file of its name");
        const std::string& content = written.at(folder).content;
        const Bytes file(content.begin(), content.end());
        const auto table = referenceResourceTable(file);
        require(table && table->size() == files.size(), "each resource file holds every file of its folder");
        std::size_t i = 0;
        for (const auto& [name, bytes] : files) {
            const ReferenceEntry& entry = (*table)[i++];
            require(entry.name == name, "the entries are the folder's files in name order");
            const ReferenceDecoding decoded = referenceDecode(file, entry, kBudget);
            require(decoded.kind == ReferenceDecoding::Decoded && decoded.bytes == bytes,
                    "each entry decodes to its file's bytes");
            if (settings & 4) require(entry.method == ReferenceMethod::Stored, "--store codes no entry");
        }
    }
}

// `replace vol.cnf --from-dir DIR`: the folder's files go to every listed
// resource file that holds an entry of their name, in any letter case.
void replaceThroughIndex(InputCursor& input, std::uint8_t settings) {
    const std::size_t fileCount = 1 + (input.byte() & 3);
    std::vector<std::string> listed;
    std::vector<std::vector<NewEntry>> held(fileCount);
    std::vector<std::pair<std::size_t, std::size_t>> all;  // (file, entry) of every entry
    for (std::size_t f = 0; f < fileCount; ++f) {
        std::string listedName = "R";  // in steps: see above
        listedName += std::to_string(f + 1);
        listedName += ".RES";
        listed.push_back(listedName);
        const std::size_t count = 1 + (input.byte() & 7);
        for (std::size_t i = 0; i < count && !input.atEnd(); ++i) {
            std::string name = generatedName(input, false);
            Bytes data = bytesOf(input, input.byte());
            held[f].push_back(entryFromData(std::move(name), std::move(data)));
            all.emplace_back(f, held[f].size() - 1);
        }
    }
    std::vector<Bytes> originals;
    for (std::size_t f = 0; f < fileCount; ++f) {
        const WriteResult written = writeContainer(ContainerFormat::Resource, held[f], {});
        if (held[f].empty() || !written.ok()) return;  // names the writers refuse
        originals.push_back(*written);
    }
    std::vector<NewEntry> listing;
    for (const std::string& name : listed) listing.push_back(entryFromData(name, {}));
    const WriteResult index = writeContainer(ContainerFormat::VolumeIndex, listing, {.storeOnly = true});
    require(index.ok(), "an index of the resource files is written");

    // The folder's files: directly in it (flat), or (bit 7 of the target
    // byte) in the folder of the listed file that holds the target entry,
    // named as that file is listed in the letter case the mask gives.
    std::map<std::string, Bytes> files;                          // flat, by name
    std::vector<std::map<std::string, Bytes>> filed(fileCount);  // in each listed file's folder
    std::vector<std::string> folderNames(fileCount);
    for (std::size_t f = 0; f < fileCount; ++f) folderNames[f] = listed[f];
    for (std::size_t i = 0; i < 16 && !input.atEnd(); ++i) {
        const std::uint8_t target = input.byte();
        const std::uint8_t mask = input.byte();
        const std::uint8_t length = input.byte();
        const auto [f, e] = all[(target & 0x7F) % all.size()];
        const NewEntry& entry = held[f][e];
        Bytes bytes = length == 0 ? entry.bytes : bytesOf(input, length - 1);
        if (target & 0x80) {
            folderNames[f] = flipCase(listed[f], mask);
            filed[f][flipCase(entry.name, mask >> 4)] = std::move(bytes);
        } else {
            files[flipCase(entry.name, mask)] = std::move(bytes);
        }
    }
    const auto folded = [](const std::string& name) { return foldedName(name); };
    const auto holds = [&](std::size_t f, const std::string& name) {
        return std::any_of(held[f].begin(), held[f].end(),
                           [&](const NewEntry& entry) { return folded(entry.name) == folded(name); });
    };
    // Where the README leaves the outcome open, the input is not judged: a
    // flat file whose entry a per-file folder also names.
    for (const auto& file : files)
        for (std::size_t f = 0; f < fileCount; ++f)
            for (const auto& inFolder : filed[f])
                if (folded(inFolder.first) == folded(file.first)) return;

    ScratchDir& area = scratch();
    area.clear();
    const fs::path set = area / "set";
    const fs::path folder = area / "dir";
    fs::create_directory(set);
    fs::create_directory(folder);
    writeFile(set / "vol.cnf", *index);
    for (std::size_t f = 0; f < fileCount; ++f) writeFile(set / listed[f], originals[f]);
    for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);
    for (std::size_t f = 0; f < fileCount; ++f) {
        if (filed[f].empty()) continue;
        fs::create_directory(folder / folderNames[f]);
        for (const auto& [name, bytes] : filed[f]) writeFile(folder / folderNames[f] / name, bytes);
    }
    const Tree before = snapshot(set);

    // What must happen: a flat file goes to the one listed file that holds
    // its name (several: refused, the folders are to say which); a filed
    // one to its own listed file; two files for one entry refuse the run.
    bool refused = false;
    bool clash = false;                  // two files for one entry: which refusal is told first is open
    std::vector<std::string> ambiguous;  // the refusals a flat name held by several files gives
    std::vector<std::string> notes;
    std::vector<std::vector<std::optional<Bytes>>> replacement(fileCount);
    for (std::size_t f = 0; f < fileCount; ++f) replacement[f].resize(held[f].size());
    for (const auto& [name, bytes] : files) {
        std::vector<std::size_t> holders;
        for (std::size_t f = 0; f < fileCount; ++f)
            if (holds(f, name)) holders.push_back(f);
        if (holders.empty()) notes.push_back("restool: " + (folder / name).string() + ": matches no entry, not used\n");
        if (holders.size() > 1) {
            refused = true;
            // "A and B", "A, B and C" ("or" for the folders)
            const auto inWords = [&](const auto& nameOf, const std::string& last) {
                std::string words;
                for (std::size_t k = 0; k < holders.size(); ++k)
                    words += (k == 0                    ? std::string()
                              : k + 1 == holders.size() ? last
                                                        : std::string(", ")) +
                             nameOf(holders[k]);
                return words;
            };
            ambiguous.push_back("restool: " + (folder / name).string() + ": an entry of this name is in " +
                                inWords([&](std::size_t f) { return (set / listed[f]).string(); }, " and ") +
                                "; put the file in " +
                                inWords([&](std::size_t f) { return (folder / listed[f]).string() + "/"; }, " or ") +
                                " to say which; nothing written\n");
        }
    }
    const auto take = [&](std::size_t f, const std::map<std::string, Bytes>& from, const fs::path& where) {
        std::vector<std::string> used;
        for (std::size_t e = 0; e < held[f].size(); ++e) {
            std::vector<std::string> same;
            for (const auto& file : from)
                if (folded(file.first) == folded(held[f][e].name)) same.push_back(file.first);
            if (same.size() > 1) refused = clash = true;
            if (same.size() != 1) continue;
            used.push_back(same[0]);
            if (from.at(same[0]) != held[f][e].bytes) replacement[f][e] = from.at(same[0]);
        }
        if (&from == &files) return;
        for (const auto& file : from)
            if (std::find(used.begin(), used.end(), file.first) == used.end())
                notes.push_back("restool: " + (where / file.first).string() + ": matches no entry, not used\n");
    };
    for (std::size_t f = 0; f < fileCount; ++f) {
        take(f, files, folder);
        take(f, filed[f], folder / folderNames[f]);
    }
    std::size_t changedFiles = 0;
    for (const auto& entries : replacement)
        if (std::any_of(entries.begin(), entries.end(), [](const auto& r) { return r.has_value(); })) ++changedFiles;
    std::sort(notes.begin(), notes.end());
    std::string messages;
    for (const std::string& note : notes) messages += note;
    if (changedFiles == 0)
        messages += "restool: " + (set / "vol.cnf").string() + ": no entry changed; nothing written\n";

    ReplaceOptions options;
    options.container = (set / "vol.cnf").string();
    options.fromDirectory = folder.string();
    options.storeOnly = settings & 4;
    const auto [status, told, document] = runRebuild(options, runReplace, "replace --json prints one document");
    const Tree after = snapshot(set);
    if (refused) {
        require(status == 2 && after == before,
                "a file two listed files or two files one entry could take refuses the run, nothing written");
        require(told.ends_with("; nothing written\n") && std::count(told.begin(), told.end(), '\n') == 1,
                "a refused run is told once");
        if (!ambiguous.empty() && !clash)
            require(std::find(ambiguous.begin(), ambiguous.end(), told) != ambiguous.end(),
                    "a flat name several listed files hold is refused, naming them and their folders");
        return;
    }
    require(status == 0, "replace --from-dir through the index takes every file that matches an entry");
    std::vector<std::string> toldLines;
    for (std::size_t at = 0; at < told.size();) {
        const std::size_t next = told.find('\n', at);
        toldLines.push_back(told.substr(at, next - at + 1));
        at = next + 1;
    }
    std::sort(toldLines.begin(), toldLines.end() - (changedFiles == 0 && !toldLines.empty() ? 1 : 0));
    std::string toldSorted;
    for (const std::string& line : toldLines) toldSorted += line;
    require(toldSorted == messages, "each file that matches no entry is noted, and a folder that changes nothing");
    require(document["written"].size() == changedFiles, "only the resource files with a change are written");
    require(after.at("vol.cnf") == before.at("vol.cnf"), "the index is not written");
    for (std::size_t f = 0; f < fileCount; ++f) {
        const std::string& content = after.at(listed[f]).content;
        const Bytes now(content.begin(), content.end());
        if (std::none_of(replacement[f].begin(), replacement[f].end(), [](const auto& r) { return r.has_value(); })) {
            require(now == originals[f], "a resource file with no change keeps its bytes");
            continue;
        }
        const auto oldTable = referenceResourceTable(originals[f]);
        const auto newTable = referenceResourceTable(now);
        require(oldTable && newTable && newTable->size() == held[f].size(),
                "a rebuilt resource file holds every entry");
        for (std::size_t e = 0; e < held[f].size(); ++e) {
            const ReferenceEntry& entry = (*newTable)[e];
            const ReferenceEntry& old = (*oldTable)[e];
            require(entry.name == held[f][e].name, "each entry keeps its name and place");
            if (!replacement[f][e]) {
                require(entry.method == old.method && entry.storedSize == old.storedSize && entry.size == old.size &&
                            std::equal(now.begin() + entry.offset, now.begin() + entry.offset + entry.storedSize,
                                       originals[f].begin() + old.offset),
                        "an entry no file changed keeps its stored block");
                continue;
            }
            const ReferenceDecoding decoded = referenceDecode(now, entry, kBudget);
            require(decoded.kind == ReferenceDecoding::Decoded && decoded.bytes == *replacement[f][e],
                    "an entry a file matches, in every resource file that holds it, decodes to the file's bytes");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    const std::uint8_t settings = input.byte();
    if (settings & 1)
        createVolumeSet(input, settings);
    else if (settings & 8)
        replaceThroughIndex(input, settings);
    else
        replaceFromFolder(input, settings);
    return 0;
}
