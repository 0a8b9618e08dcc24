// restool's `diff` on two containers made from one input: A from its
// entries, B from A by edits (an entry's bytes changed, an entry added,
// removed, moved, stored again with the other method or in the other
// format, renamed in another letter case, a block damaged). The reported
// changes, the messages about damaged entries and the status must be what a
// reference gives that pairs the names as the README says (exactly, the
// n-th of a name in A with the n-th in B) and compares what the plain
// decoders give; and when the edits only moved entries of distinct names
// or stored them another way, the contents are the same and the status 0.
// Each side may also be a volume set: vol.cnf listing two resource files
// that hold the entries between them, the split where the settings say.
//
// Input: a settings byte (bit 0: A an archive; bit 1: B an archive; bit
// 2: A stores every entry; bit 3: B stores every entry; bit 4: volume sets
// of resource files, the first holding the entries before the one that
// bits 5-7 number), an entry count
// byte (low 4 bits), the entries (a name byte: length 1 to 3 from bits
// 0-1, letters from "AaB." by the next bits; a length byte; the data),
// then edits (a kind byte; an entry byte; for a change or an addition a
// length byte and the data).
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_forging.h"
#include "container_writer.h"
#include "entry_outcomes.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 24;
constexpr std::size_t kMaxEdits = 8;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

struct Item {
    std::string name;
    Bytes data;
    bool stored = false;   // kept as it stands
    bool damaged = false;  // its block has a byte changed
    std::uint8_t at = 0;   // which byte
};

std::string nameOf(std::uint8_t byte) {
    static const char letters[] = "AaB.";
    std::string name;
    const int length = 1 + (byte & 3) % 3;
    for (int i = 0; i < length; ++i) name += letters[(byte >> (2 + 2 * i)) & 3];
    return name;
}

Bytes forge(ContainerFormat format, const std::vector<Item>& items, bool storeAll) {
    std::vector<ForgedEntry> entries;
    for (const Item& item : items) {
        ForgedEntry entry;
        entry.name = item.name;
        // Coded only when that is smaller, as the writers do: a packed
        // block as long as its data would read as stored.
        const Bytes coded = codedBlock(format, item.data);
        const bool stored = storeAll || item.stored || coded.size() >= item.data.size();
        entry.block = stored ? item.data : coded;
        entry.compressed = !stored;
        entry.unpackedSize = static_cast<std::uint32_t>(item.data.size());
        if (item.damaged && !entry.block.empty()) entry.block[item.at % entry.block.size()] ^= 0x5A;
        entries.push_back(std::move(entry));
    }
    return forgeContainer(format, entries);
}

struct Difference {
    std::string change;
    std::string name;
    std::optional<std::uint64_t> sizeA, sizeB;
    std::optional<std::string> fileA, fileB;
};

struct ExpectedDiff {
    std::vector<Difference> differences;
    std::string messages;
    int status = 0;
};

// One side's entries in the order diff takes them: those of FILE, or of
// every resource file a volume index lists, in the order listed; each with
// the file it is in and its place there.
struct SideEntry {
    std::string path;
    std::size_t index = 0;
    ExpectedEntry entry;
};

std::vector<SideEntry> sideOf(const std::vector<std::pair<std::string, ExpectedContainer>>& files) {
    std::vector<SideEntry> side;
    for (const auto& [path, container] : files)
        for (std::size_t i = 0; i < container.entries.size(); ++i) side.push_back({path, i, container.entries[i]});
    return side;
}

ExpectedDiff expectedDiff(const std::vector<SideEntry>& a, const std::vector<SideEntry>& b) {
    ExpectedDiff expected;
    std::vector<bool> paired(b.size(), false);
    bool trouble = false;
    const auto tell = [&](const SideEntry& at) {
        expected.messages += "restool: " + at.path + ": " + entryWords(at.index, at.entry.table.name) + ": " +
                             at.entry.resultText + "\n";
        trouble = true;
    };
    for (const SideEntry& atA : a) {
        const ExpectedEntry& ea = atA.entry;
        std::optional<std::size_t> match;
        for (std::size_t j = 0; j < b.size() && !match; ++j)
            if (!paired[j] && b[j].entry.table.name == ea.table.name) match = j;
        if (!match) {
            expected.differences.push_back(
                {"removed", ea.table.name, ea.table.size, std::nullopt, atA.path, std::nullopt});
            continue;
        }
        paired[*match] = true;
        const ExpectedEntry& eb = b[*match].entry;
        if (ea.failed() || eb.failed()) {
            if (ea.failed()) tell(atA);
            if (eb.failed()) tell(b[*match]);
            expected.differences.push_back(
                {"damaged", ea.table.name, ea.table.size, eb.table.size, atA.path, b[*match].path});
        } else if (ea.bytes != eb.bytes) {
            expected.differences.push_back(
                {"changed", ea.table.name, ea.bytes.size(), eb.bytes.size(), atA.path, b[*match].path});
        }
    }
    for (std::size_t j = 0; j < b.size(); ++j)
        if (!paired[j])
            expected.differences.push_back(
                {"added", b[j].entry.table.name, std::nullopt, b[j].entry.table.size, std::nullopt, b[j].path});
    // One table of statuses for every command: a damaged entry is status 1,
    // as a difference is.
    expected.status = trouble || !expected.differences.empty() ? 1 : 0;
    return expected;
}

// The side's files written into `directory`: one container `name`, or
// (`split` set) a volume index vol.cnf listing ONE.RES, holding the items
// before `split`, and TWO.RES, holding the rest. What each file holds, by
// the path diff names it with; and the path to give diff.
std::string writeSide(const fs::path& directory, const std::string& name, ContainerFormat format,
                      const std::vector<Item>& items, bool storeAll, std::optional<std::size_t> split,
                      std::vector<std::pair<std::string, ExpectedContainer>>& files) {
    fs::create_directories(directory);
    const auto put = [&](const fs::path& path, ContainerFormat fileFormat, const std::vector<Item>& part) {
        const Bytes bytes = forge(fileFormat, part, storeAll);
        writeFile(path, bytes);
        std::optional<ExpectedContainer> read = expectedEntries(fileFormat, bytes, false);
        require(read.has_value(), "a forged container's table fits");
        files.emplace_back(path.string(), std::move(*read));
    };
    if (!split) {
        put(directory / name, format, items);
        return (directory / name).string();
    }
    const std::size_t at = std::min(*split, items.size());
    put(directory / "ONE.RES", ContainerFormat::Resource,
        std::vector<Item>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(at)));
    put(directory / "TWO.RES", ContainerFormat::Resource,
        std::vector<Item>(items.begin() + static_cast<std::ptrdiff_t>(at), items.end()));
    const WriteResult index =
        writeContainer(ContainerFormat::VolumeIndex, {entryFromData("ONE.RES", {}), entryFromData("TWO.RES", {})}, {});
    require(index.ok(), "a volume index is written");
    writeFile(directory / "vol.cnf", *index);
    return (directory / "vol.cnf").string();
}

std::optional<std::uint64_t> sizeIn(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::uint64_t>();
}

std::optional<std::string> textIn(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    const std::uint8_t settings = input.byte();
    const ContainerFormat formatA = (settings & 1) ? ContainerFormat::Archive : ContainerFormat::Resource;
    const ContainerFormat formatB = (settings & 2) ? ContainerFormat::Archive : ContainerFormat::Resource;
    const std::size_t count = input.byte() & 15;
    std::vector<Item> a;
    for (std::size_t i = 0; i < count && !input.atEnd(); ++i) {
        Item item;
        item.name = nameOf(input.byte());
        const auto bytes = input.bytes(input.byte());
        item.data.assign(bytes.begin(), bytes.end());
        a.push_back(std::move(item));
    }
    std::vector<Item> b = a;
    // Whether B holds what A holds, by construction: the edits so far only
    // moved entries of names A holds once, or stored them another way.
    bool sameContent = true;
    const auto once = [&](const std::string& name) {
        return std::count_if(a.begin(), a.end(), [&](const Item& item) { return item.name == name; }) == 1;
    };
    for (std::size_t e = 0; e < kMaxEdits && !input.atEnd(); ++e) {
        const std::uint8_t kind = input.byte() % 8;
        const std::uint8_t which = input.byte();
        if (kind == 1) {  // added
            Item item;
            item.name = nameOf(which);
            const auto bytes = input.bytes(input.byte());
            item.data.assign(bytes.begin(), bytes.end());
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(which % (b.size() + 1)), std::move(item));
            sameContent = false;
            continue;
        }
        if (b.empty()) continue;
        const std::size_t k = which % b.size();
        switch (kind) {
        case 0: {  // bytes changed
            const auto bytes = input.bytes(input.byte());
            b[k].data.assign(bytes.begin(), bytes.end());
            sameContent = false;
            break;
        }
        case 2:
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(k));
            sameContent = false;
            break;
        case 3:  // moved one place on
            if (k + 1 < b.size()) {
                if (!once(b[k].name) || !once(b[k + 1].name)) sameContent = false;
                std::swap(b[k], b[k + 1]);
            }
            break;
        case 4: b[k].stored = !b[k].stored; break;  // the same bytes stored the other way
        case 5: {                                   // renamed in another letter case
            const std::string old = b[k].name;
            for (char& c : b[k].name) c = c == 'A' ? 'a' : c == 'a' ? 'A' : c;
            if (b[k].name != old) sameContent = false;
            break;
        }
        case 6:
            b[k].damaged = true;
            b[k].at = input.byte();
            sameContent = false;
            break;
        case 7:
            if (!a.empty()) {
                a[which % a.size()].damaged = true;
                a[which % a.size()].at = input.byte();
                sameContent = false;
            }
            break;
        }
    }
    const bool storeB = settings & 8;
    if (a.size() > kMaxEntries || b.size() > kMaxEntries) return 0;
    // A volume set on each side: the entries split between two resource files.
    const std::optional<std::size_t> split = (settings & 16) ? std::optional<std::size_t>(settings >> 5) : std::nullopt;

    ScratchDir& area = scratch();
    area.clear();
    std::vector<std::pair<std::string, ExpectedContainer>> filesA, filesB;
    const std::string pathA = writeSide(area / "a", "a.bin", formatA, a, settings & 4, split, filesA);
    const std::string pathB = writeSide(area / "b", "b.bin", formatB, b, storeB, split, filesB);
    const ExpectedDiff expected = expectedDiff(sideOf(filesA), sideOf(filesB));
    if (sameContent) require(expected.status == 0, "the reference finds moved and restored entries the same");

    DiffOptions options;
    options.first = pathA;
    options.second = pathB;
    options.json = true;
    startCapturingStandardOutput();
    StandardErrorCapture errors;
    const int status = runDiff(options);
    const std::string messages = errors.finish();
    const nlohmann::json document = nlohmann::json::parse(capturedStandardOutput(), nullptr, false);
    require(!document.is_discarded(), "diff --json prints one document");
    require(status == expected.status && document["status"] == status,
            "diff's status is 0 exactly when the contents are equal and every paired entry decodes, else 1");
    require(messages == expected.messages, "diff tells each paired entry that does not decode");
    const nlohmann::json& rows = document["entries"];
    require(rows.size() == expected.differences.size(), "diff reports as many changes as there are");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Difference& wanted = expected.differences[i];
        require(rows[i]["change"] == wanted.change && rows[i]["name"] == wanted.name,
                "diff reports each change of each entry, removed and changed in A's order, then added in B's");
        require(sizeIn(rows[i]["size_a"]) == wanted.sizeA && sizeIn(rows[i]["size_b"]) == wanted.sizeB,
                "diff reports the sizes of each side");
        require(textIn(rows[i]["file_a"]) == wanted.fileA && textIn(rows[i]["file_b"]) == wanted.fileB,
                "diff names the container that holds the entry on each side");
    }
    return 0;
}
