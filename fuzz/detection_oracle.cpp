/*
 * Works out from a file's name and bytes what detection should answer: the kind of container, its
 * entry count, or the damage. expectedDetection tries its numbered rules in order and the first
 * that applies decides; only when none does are the three formats scored against each other. The
 * fit tests and scores look at table fields alone, while readTable and asVolume turn the choice
 * into a verdict through the reference readers. shownName stands apart and gives the escaped form
 * of a name.
 */
#include "detection_oracle.h"

#include <cstring>
#include <string_view>

namespace {

// 16 MiB, the limit given to the reference reader for a volume's plain index.
constexpr std::uint64_t kIndexBudget = std::uint64_t{16} << 20;

// None of these four checks the length; each caller must know that the bytes are inside the file.
std::size_t u16be(FileBytes f, std::size_t at) { return (std::size_t{f[at]} << 8) | f[at + 1]; }
std::size_t u16le(FileBytes f, std::size_t at) { return f[at] | (std::size_t{f[at + 1]} << 8); }
std::uint32_t u32be(FileBytes f, std::size_t at) {
    return (std::uint32_t{f[at]} << 24) | (std::uint32_t{f[at + 1]} << 16) | (std::uint32_t{f[at + 2]} << 8) |
           f[at + 3];
}
std::uint32_t u32le(FileBytes f, std::size_t at) {
    return f[at] | (std::uint32_t{f[at + 1]} << 8) | (std::uint32_t{f[at + 2]} << 16) |
           (std::uint32_t{f[at + 3]} << 24);
}

// One or more printable ASCII characters other than a space, a plain file
// name, and (unless `nulOptional`) ended by a NUL inside its field.
bool plausible(FileBytes f, std::size_t at, std::size_t field, bool nulOptional) {
    std::string name;
    while (name.size() < field && f[at + name.size()] != 0) {
        const std::uint8_t c = f[at + name.size()];
        if (c <= 0x20 || c >= 0x7F) return false;
        name += static_cast<char>(c);
    }
    if (name.size() == field && !nulOptional) return false;
    return plainName(name);
}

// A matching header alone is worth 1, and each believable row from the first on adds 1 until one
// fails. A good header with two good rows before a bad one scores 3.
std::size_t resourceScore(FileBytes f) {
    if (f.size() < 4 || u16be(f, 2) != 30 || u16be(f, 0) == 0) return 0;
    std::size_t score = 1;
    for (std::size_t i = 0; i < u16be(f, 0); ++i) {
        const std::size_t at = 4 + 30 * i;
        // The range test comes first because the tests after it read the row. A resource entry
        // that declares less than it stores ends the run.
        if (at + 30 > f.size() || !plausible(f, at, 14, false) || u32be(f, at + 22) < u32be(f, at + 18)) break;
        ++score;
    }
    return score;
}

// The two-byte header holds nothing but the count, so unlike a resource file's it earns no point
// of its own.
std::size_t archiveScore(FileBytes f) {
    if (f.size() < 2) return 0;
    const std::size_t count = u16le(f, 0);
    std::size_t score = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 22 * i;
        // Data cannot begin inside the directory: with 3 records an offset below 2 + 22 * 3 = 68
        // ends the run.
        if (at + 22 > f.size() || !plausible(f, at, 13, false) || u32le(f, at + 17) < 2 + 22 * count) break;
        ++score;
    }
    return score;
}

std::size_t volumeScore(FileBytes f) {
    // An entrySize below 8 would not hold the name field, and the check also keeps the 8-byte read
    // inside the entry.
    if (f.size() < 4 || u16be(f, 2) < 8) return 0;
    const std::size_t entrySize = u16be(f, 2);
    std::size_t score = 0;
    for (std::size_t i = 0; i < u16be(f, 0); ++i) {
        const std::size_t at = 4 + entrySize * i;
        if (at + entrySize > f.size() || !plausible(f, at, 8, true)) break;
        ++score;
    }
    return score;
}

// With no entries, a container is its bare header alone.
bool resourceFits(FileBytes f) {
    if (f.size() < 4 || u16be(f, 2) != 30) return false;
    const std::size_t count = u16be(f, 0);
    return count == 0 ? f.size() == 4 : 4 + 30 * count <= f.size();
}

// Stricter than the resource test, as the header has no entrySize to recognise it by: each
// record's data must lie behind the directory and wholly inside the file.
bool archiveFits(FileBytes f) {
    if (f.size() < 2) return false;
    const std::size_t count = u16le(f, 0);
    if (count == 0) return f.size() == 2;
    const std::size_t end = 2 + 22 * count;
    if (end > f.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 22 * i;
        // Added in 64 bits, since an offset of 0xFFFFFFFF and a size of 2 would wrap to 1 in 32
        // and seem to fit.
        if (u32le(f, at + 17) < end || std::uint64_t{u32le(f, at + 17)} + u32le(f, at + 13) > f.size()) return false;
    }
    return true;
}

// Rule 7: a plain index as `create --format vol` writes one: at least one
// entry, entrySize at least 8, exactly the table's bytes, and in each
// entry a plain file name of bytes from the space up (DEL aside), padded
// with NULs to 8 bytes, then zeros.
bool writtenPlainIndex(FileBytes f) {
    if (f.size() < 4) return false;
    const std::size_t count = u16be(f, 0);
    const std::size_t entrySize = u16be(f, 2);
    // The exact length is settled before the loop, which then needs no range tests of its own.
    if (count == 0 || entrySize < 8 || f.size() != 4 + count * entrySize) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 4 + entrySize * i;
        std::string name;
        while (name.size() < 8 && f[at + name.size()] != 0) name += static_cast<char>(f[at + name.size()]);
        // Compared as unsigned, because a signed char from 0x80 up is negative and would count as
        // a control character. Such bytes are allowed here, though `plausible` turns them down.
        for (const char c : name)
            if (static_cast<std::uint8_t>(c) < 0x20 || static_cast<std::uint8_t>(c) == 0x7F) return false;
        if (!plainName(name)) return false;
        // Starts right after the name, so it covers both the padding of the name field and the
        // rest of a longer entry.
        for (std::size_t k = at + name.size(); k < at + entrySize; ++k)
            if (f[k] != 0) return false;
    }
    return true;
}

// Rule 9: the magic bytes of the well-known kinds the README lists.
bool otherKind(FileBytes f) {
    const auto starts = [&](std::size_t at, std::string_view magic) {
        return f.size() >= at + magic.size() && std::memcmp(f.data() + at, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    // The ELF magic is split in two because a hex escape takes in every hex digit that follows,
    // and E is one.
    for (const std::string_view magic : {"PK\x03\x04"sv, "PK\x05\x06"sv, "\x89PNG"sv, "GIF8"sv, "\xFF\xD8\xFF"sv,
                                         "%PDF"sv, "RIFF"sv, "OggS"sv, "\x1F\x8B"sv, "7z\xBC\xAF\x27\x1C"sv,
                                         "\x7F"
                                         "ELF"sv,
                                         "MZ"sv})
        if (starts(0, magic)) return true;
    // The one mark that is not at the start of the file: four other bytes come before it.
    return starts(4, "ftyp");
}

// Rule 4: "ABASECP" and a header whose sizes agree with each other and
// with the file.
bool consistentPackedHeader(FileBytes f) {
    if (f.size() < 16) return false;
    const std::uint32_t size = u32be(f, 8);
    const std::uint32_t stored = u32be(f, 12);
    const std::uint64_t words = stored / 4;
    // Fewer than two words would make the unsigned subtraction wrap, so they give 0. The product
    // is formed before the division, which rounds down once: 40 stored bytes are 10 words, and 8 *
    // 32 * 256 / 23 = 2849.
    const std::uint64_t most = words < 2 ? 0 : (words - 2) * 32 * 256 / 23;
    // Equal sizes mean the index stands there plain, so the limit for packed data does not apply
    // to them.
    return 16 + std::uint64_t{stored} <= f.size() && size >= stored && (size == stored || size <= most);
}

DetectionVerdict readVerdict(ContainerFormat format, std::size_t entries) {
    return DetectionVerdict{DetectionVerdict::Read, format, entries, {}, {}};
}
DetectionVerdict damaged(ContainerFormat format, std::string reason) {
    return DetectionVerdict{DetectionVerdict::Damaged, format, 0, std::move(reason), {}};
}

// A resource file or an archive whose table fits, read: `list` tells of
// each entry whose stored data is not wholly in the file.
DetectionVerdict readTable(ContainerFormat format, FileBytes f) {
    const std::optional<std::vector<ReferenceEntry>> table =
        format == ContainerFormat::Resource ? referenceResourceTable(f) : referenceArchiveDirectory(f);
    DetectionVerdict verdict = readVerdict(format, table ? table->size() : 0);
    if (table)
        for (std::size_t i = 0; i < table->size(); ++i)
            if (std::uint64_t{(*table)[i].offset} + (*table)[i].storedSize > f.size())
                verdict.outside.emplace_back(i, (*table)[i].name);
    return verdict;
}

// A volume index as restool reads one: the plain index, or behind the
// header a packed one whose unpacked size its block can give.
DetectionVerdict asVolume(FileBytes f) {
    const bool header = f.size() >= 7 && std::memcmp(f.data(), "ABASECP", 7) == 0;
    // A size the block cannot reach is turned down before any unpacking. With less than 16 bytes
    // there are no size fields to test, and the decision is left to the reference reader.
    if (header && f.size() >= 16) {
        const std::uint32_t size = u32be(f, 8);
        const std::uint32_t stored = u32be(f, 12);
        const std::uint64_t words = stored / 4;
        const std::uint64_t most = words < 2 ? 0 : (words - 2) * 32 * 256 / 23;
        if (size != stored && size > most) return damaged(ContainerFormat::VolumeIndex, {});
    }
    const std::optional<Bytes> index = referenceVolumePlainIndex(f, kIndexBudget);
    // A failure to get the plain index and a failure to read its names end alike, in a damaged
    // volume index with no reason text.
    const std::optional<ReferenceVolume> names = index ? referenceVolumeNames(*index) : std::nullopt;
    if (!names) return damaged(ContainerFormat::VolumeIndex, {});
    return readVerdict(ContainerFormat::VolumeIndex, names->names.size());
}

std::string localName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Keeps printable characters and valid UTF-8, and writes other bytes as a backslash, an x and two
// hex digits, so a newline becomes \x0a. The result can be longer than the name but holds no
// control characters.
std::string shownName(const std::string& name) {
    std::string shown;
    const auto escape = [&](std::uint8_t byte) {
        static const char digits[] = "0123456789abcdef";
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 15];
    };
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<std::uint8_t>(name[i]);
        // Doubled so that a backslash in the name cannot be taken for the start of an escape.
        if (byte == '\\') {
            shown += "\\\\";
            ++i;
            continue;
        }
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escape(byte);
            else
                shown += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, each byte after
        // it 10xxxxxx, no overlong form, no surrogate, nothing past U+10FFFF.
        const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 0;
        // Keeps the payload bits of the lead byte. For length 0 the value means nothing, but
        // `valid` is false then and it is not used.
        std::uint32_t point = length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        bool valid = length != 0 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(name[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Two-byte forms need no overlong test, as the lead bytes C0 and C1 were left out above.
        // E0 80 80 gives code point 0, below 0x800, and is refused.
        valid = valid && !(length == 3 && point < 0x800) && !(length == 4 && (point < 0x10000 || point > 0x10FFFF)) &&
                !(point >= 0xD800 && point <= 0xDFFF);
        // Only the lead byte is used up; the next round looks at the byte after it afresh, so a
        // good character behind a broken one survives.
        if (!valid) {
            escape(byte);
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) {
            // The control characters U+0080 to U+009F are valid UTF-8 but not printable, so each
            // byte is escaped: U+0085 shows as \xc2\x85.
            if (point >= 0x80 && point <= 0x9F)
                escape(static_cast<std::uint8_t>(name[i + k]));
            else
                shown += name[i + k];
        }
        i += length;
    }
    return shown;
}

const char* formatWords(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Resource: return "resource file";
    case ContainerFormat::Archive: return "archive";
    case ContainerFormat::VolumeIndex: return "volume index";
    }
    return "";
}

// The order is part of the result, because a file can satisfy several rules. The name comes before
// the contents, and exact structural fits come before the magic bytes of other kinds and the
// scores.
DetectionVerdict expectedDetection(const std::string& fileName, FileBytes f) {
    const bool magic = f.size() >= 7 && std::memcmp(f.data(), "ABASECP", 7) == 0;
    if (f.empty()) return DetectionVerdict{DetectionVerdict::EmptyFile, {}, 0, {}, {}};  // 1
    if (foldedName(localName(fileName)) == "VOL.CNF") return asVolume(f);                // 3
    if (magic && consistentPackedHeader(f)) {                                            // 4
        const DetectionVerdict volume = asVolume(f);
        // A header that agrees with itself but has unreadable data does not settle the matter: the
        // table rules get their turn, and rule 8 calls it a damaged volume only if none of them
        // fits.
        if (volume.kind == DetectionVerdict::Read) return volume;
    }
    if (resourceFits(f)) return readTable(ContainerFormat::Resource, f);                    // 5
    if (archiveFits(f)) return readTable(ContainerFormat::Archive, f);                      // 6
    if (writtenPlainIndex(f)) return asVolume(f);                                           // 7
    if (magic) return asVolume(f);                                                          // 8
    if (otherKind(f)) return DetectionVerdict{DetectionVerdict::OtherKind, {}, 0, {}, {}};  // 9

    const std::size_t res = resourceScore(f);  // 10
    const std::size_t arc = archiveScore(f);
    const std::size_t vol = volumeScore(f);
    if (res == 0 && arc == 0 && vol == 0) return DetectionVerdict{};  // 11
    // Ties go to the resource file, then to the archive. Scores of 2, 2 and 3 choose the volume
    // index, 2, 2 and 2 the resource file.
    if (res >= arc && res >= vol) {
        // It scores, so its entrySize is 30 and its count above 0: its
        // table does not fit.
        const std::size_t count = u16be(f, 0);
        return damaged(ContainerFormat::Resource, "table of " + std::to_string(count) + " entries needs " +
                                                      std::to_string(4 + 30 * count) + " bytes, the file has " +
                                                      std::to_string(f.size()));
    }
    if (arc >= vol) {
        const std::size_t count = u16le(f, 0);
        // The directory can fit even though archiveFits said no, because that also fails on a
        // single record's offset or range. Such an archive is still read.
        if (2 + 22 * count <= f.size()) return readTable(ContainerFormat::Archive, f);
        return damaged(ContainerFormat::Archive, "directory of " + std::to_string(count) + " records needs " +
                                                     std::to_string(2 + 22 * count) + " bytes, the file has " +
                                                     std::to_string(f.size()));
    }
    // Scoring highest does not promise a readable index; asVolume may still call it damaged.
    return asVolume(f);
}
