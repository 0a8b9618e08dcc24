// Format detection judged from outside: a container of a known format is
// written by the library's writers from the input's entries, then damaged
// (cut short, a byte of its header or table changed, bytes appended), and
// what `restool list` takes it for and says about it must be what the
// README's rules of detection give (detection_oracle.h): the format and
// its entries (with a message, and status 1, for each entry whose data
// lies outside the file), "damaged FORMAT: reason" with the reader's
// reason, "empty file", a well-known other kind, or "not a resource file,
// archive or volume index" with its hint. Where the damage alone settles
// the verdict (nothing done, bytes appended, a cut inside the table), the
// target also holds the oracle to that verdict, for names of printable
// ASCII without spaces, as the writers of the games have them (for a
// plain volume index, of any bytes from the space up but DEL).
//
// Input: a settings byte (bits 0-1 the format: res, arc, vol, res; bit 2
// --store; bits 3-4 the name: data.bin, vol.cnf, Vol.CNF, data.bin), an
// entry-size byte (a volume index; 0 is 8), up to three damages (a kind
// byte: 0 none, 1 cut, 2 a header or table byte set, 3 bytes appended, 4
// and more: no more damages; a 16-bit position or length; a value byte),
// then entries: a name length (low 4 bits), the name, a length byte, the data.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "container_writer.h"
#include "detection_oracle.h"
#include "entry_outcomes.h"
#include "fuzz_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEntries = 32;

ScratchDir& scratch() {
    static ScratchDir area(kFuzzScratchPrefix);
    return area;
}

struct Damage {
    std::uint8_t kind = 0;
    std::uint16_t where = 0;
    std::uint8_t value = 0;
    Bytes appended;
};

std::size_t tableEnd(ContainerFormat format, std::size_t count, std::uint16_t entrySize) {
    switch (format) {
    case ContainerFormat::Resource: return 4 + 30 * count;
    case ContainerFormat::Archive: return 2 + 22 * count;
    case ContainerFormat::VolumeIndex: return 4 + std::size_t{entrySize} * count;
    }
    return 0;
}

// The verdict the damage alone settles, for a container of `count` entries
// (at least one) under a name that says nothing; none where only the
// detection rules as a whole can tell.
std::optional<DetectionVerdict> knownVerdict(ContainerFormat format, std::size_t count, std::uint16_t entrySize,
                                             bool packedIndex, const std::vector<Damage>& damages, std::size_t cutTo) {
    const auto read = [&] { return DetectionVerdict{DetectionVerdict::Read, format, count, {}, {}}; };
    const std::size_t end = tableEnd(format, count, entrySize);
    bool cut = false;
    for (const Damage& damage : damages) {
        if (damage.kind == 2) return std::nullopt;
        cut = cut || damage.kind == 1;
    }
    if (format == ContainerFormat::VolumeIndex) {
        // A plain index of entry size 30 is a resource file's table as well.
        if (damages.empty() && (packedIndex || entrySize != 30)) return read();
        return std::nullopt;
    }
    if (!cut) return read();  // nothing done, or bytes appended after the data
    if (damages.size() != 1) return std::nullopt;
    const std::size_t header = format == ContainerFormat::Resource ? 4 : 2 + 22;
    if (cutTo == 0) return DetectionVerdict{DetectionVerdict::EmptyFile, format, 0, {}, {}};
    if (cutTo < header) return DetectionVerdict{};
    if (cutTo >= end) return std::nullopt;
    const std::string table = format == ContainerFormat::Resource
                                  ? "table of " + std::to_string(count) + " entries"
                                  : "directory of " + std::to_string(count) + " records";
    return DetectionVerdict{DetectionVerdict::Damaged,
                            format,
                            0,
                            table + " needs " + std::to_string(end) + " bytes, the file has " + std::to_string(cutTo),
                            {}};
}

bool sameVerdict(const DetectionVerdict& a, const DetectionVerdict& b) {
    if (a.kind != b.kind) return false;
    if (a.kind != DetectionVerdict::Read && a.kind != DetectionVerdict::Damaged) return true;
    if (a.format != b.format) return false;
    return a.kind == DetectionVerdict::Read ? a.entries == b.entries : a.reason == b.reason;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputCursor input(data, size);
    const std::uint8_t settings = input.byte();
    const ContainerFormat formats[] = {ContainerFormat::Resource, ContainerFormat::Archive,
                                       ContainerFormat::VolumeIndex, ContainerFormat::Resource};
    const ContainerFormat format = formats[settings & 3];
    const char* const names[] = {"data.bin", "vol.cnf", "Vol.CNF", "data.bin"};
    const std::string fileName = names[(settings >> 3) & 3];
    ContainerWriteOptions options;
    options.storeOnly = settings & 4;
    const std::uint8_t entrySize = input.byte();
    options.entrySize = entrySize == 0 ? 8 : entrySize;
    std::vector<Damage> damages;
    for (int i = 0; i < 3; ++i) {
        Damage damage;
        damage.kind = input.byte();
        if (damage.kind >= 4) break;
        damage.where = input.u16();
        damage.value = input.byte();
        if (damage.kind == 3) {
            const auto bytes = input.bytes(damage.value);
            damage.appended.assign(bytes.begin(), bytes.end());
        }
        if (damage.kind != 0) damages.push_back(std::move(damage));
    }
    std::vector<NewEntry> entries;
    while (!input.atEnd() && entries.size() < kMaxEntries) {
        std::string name = input.text(input.byte() & 15);
        const auto bytes = input.bytes(input.byte());
        entries.push_back(entryFromData(std::move(name), Bytes(bytes.begin(), bytes.end())));
    }
    if (entries.empty()) return 0;
    const WriteResult written = writeContainer(format, entries, options);
    if (!written.ok()) return 0;  // names the writers refuse
    Bytes file = *written;
    const bool packedIndex = file.size() >= 7 && std::equal(file.begin(), file.begin() + 7, "ABASECP");
    const std::size_t end = tableEnd(format, entries.size(), options.entrySize);
    std::size_t cutTo = file.size();
    for (const Damage& damage : damages) {
        if (damage.kind == 1) {
            cutTo = file.empty() ? 0 : damage.where % file.size();
            file.resize(cutTo);
        } else if (damage.kind == 2 && !file.empty()) {
            file[damage.where % std::min(file.size(), end)] = damage.value;
        } else if (damage.kind == 3) {
            file.insert(file.end(), damage.appended.begin(), damage.appended.end());
        }
    }

    const DetectionVerdict expected = expectedDetection(fileName, file);
    // Where a resource file's or an archive's name holds a space or a byte
    // outside printable ASCII, how far each format's checks pass depends on
    // where it stands; a plain index as the writer lays it out is one
    // whatever bytes from the space up (DEL aside) its names hold.
    const bool printableNames = std::all_of(entries.begin(), entries.end(), [&](const NewEntry& entry) {
        return std::all_of(entry.name.begin(), entry.name.end(), [&](char c) {
            const auto byte = static_cast<std::uint8_t>(c);
            return format == ContainerFormat::VolumeIndex ? byte >= 0x20 && byte != 0x7F : byte > 0x20 && byte < 0x7F;
        });
    });
    if (fileName == "data.bin" && printableNames) {
        const std::optional<DetectionVerdict> known =
            knownVerdict(format, entries.size(), options.entrySize, packedIndex, damages, cutTo);
        require(!known || sameVerdict(*known, expected), "the rules of detection give what the damage settles");
    }

    ScratchDir& area = scratch();
    area.clear();
    const fs::path path = area / fileName;
    writeFile(path, file);
    InventoryOptions list;
    list.files = {path.string()};
    list.json = true;
    startCapturingStandardOutput();
    StandardErrorCapture errors;
    const int status = runList(list);
    const std::string messages = errors.finish();
    const nlohmann::json document = nlohmann::json::parse(capturedStandardOutput(), nullptr, false);
    require(!document.is_discarded(), "list --json prints one document");
    const nlohmann::json& first = document["containers"][0];
    const std::string start = "restool: " + path.string() + ": ";
    switch (expected.kind) {
    case DetectionVerdict::Read:
        require(first.contains("format") && first["format"] == formatKey(expected.format),
                "a file is taken for the format the rules give");
        require(first["entries"].size() == expected.entries, "the format taken reads the entries it holds");
        // A volume index goes on to the files it lists (which are not
        // there), with messages of their own.
        if (expected.format != ContainerFormat::VolumeIndex) {
            std::string told;
            for (const auto& [index, name] : expected.outside) {
                told += start + entryWords(index, shownName(name)) + ": data outside the file\n";
                require(first["entries"][index].value("damaged", false),
                        "an entry whose data is outside the file is shown damaged");
            }
            require(status == (expected.outside.empty() ? 0 : 1) && messages == told,
                    "a container that reads is told only of each entry whose data lies outside the file");
        }
        break;
    case DetectionVerdict::Damaged: {
        const std::string prefix = std::string("damaged ") + formatWords(expected.format) + ": ";
        require(first.contains("error") && first["error"].get<std::string>().starts_with(prefix),
                "a damaged file is told as damaged in the format the rules give");
        if (!expected.reason.empty())
            require(first["error"] == prefix + expected.reason, "a damaged file is told with its reader's reason");
        require(status == 2 && messages == start + first["error"].get<std::string>() + "\n",
                "a damaged file is told once, with status 2");
        break;
    }
    case DetectionVerdict::EmptyFile:
        require(first.contains("error") && first["error"] == "empty file" && status == 2 &&
                    messages == start + "empty file\n",
                "a file of no bytes is told as empty, with status 2");
        break;
    case DetectionVerdict::OtherKind: {
        const std::string tail = ", not a resource file, archive or volume index";
        require(first.contains("error") && first["error"].get<std::string>().starts_with("looks like ") &&
                    first["error"].get<std::string>().ends_with(tail),
                "a file of a well-known other kind is told as that kind");
        require(status == 2 && messages == start + first["error"].get<std::string>() + "\n",
                "a file of a well-known other kind is told once, without the hint, with status 2");
        break;
    }
    case DetectionVerdict::NotAContainer:
        require(first.contains("error") && first["error"] == "not a resource file, archive or volume index",
                "a file no format fits is refused as none");
        require(status == 2 && messages == start +
                                               "not a resource file, archive or volume index\n"
                                               "Try --format res, arc or vol to read it as one of them.\n",
                "a file no format fits is told with the hint");
        break;
    }
    return 0;
}
