#include "detection_oracle.h"

#include <cstring>

namespace {

constexpr std::uint64_t kIndexBudget = std::uint64_t{16} << 20;

std::size_t u16be(FileBytes f, std::size_t at) { return (std::size_t{f[at]} << 8) | f[at + 1]; }
std::size_t u16le(FileBytes f, std::size_t at) { return f[at] | (std::size_t{f[at + 1]} << 8); }
std::uint32_t u32be(FileBytes f, std::size_t at) {
    return (std::uint32_t{f[at]} << 24) | (std::uint32_t{f[at + 1]} << 16) | (std::uint32_t{f[at + 2]} << 8) | f[at + 3];
}
std::uint32_t u32le(FileBytes f, std::size_t at) {
    return f[at] | (std::uint32_t{f[at + 1]} << 8) | (std::uint32_t{f[at + 2]} << 16) | (std::uint32_t{f[at + 3]} << 24);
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

std::size_t resourceScore(FileBytes f) {
    if (f.size() < 4 || u16be(f, 2) != 30) return 0;
    std::size_t score = 1;
    for (std::size_t i = 0; i < u16be(f, 0); ++i) {
        const std::size_t at = 4 + 30 * i;
        if (at + 30 > f.size() || !plausible(f, at, 14, false) || u32be(f, at + 22) < u32be(f, at + 18)) break;
        ++score;
    }
    return score;
}

std::size_t archiveScore(FileBytes f) {
    if (f.size() < 2) return 0;
    const std::size_t count = u16le(f, 0);
    std::size_t score = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 22 * i;
        if (at + 22 > f.size() || !plausible(f, at, 13, false) || u32le(f, at + 17) < 2 + 22 * count) break;
        ++score;
    }
    return score;
}

std::size_t volumeScore(FileBytes f) {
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

bool resourceFits(FileBytes f) { return f.size() >= 4 && u16be(f, 2) == 30 && 4 + 30 * u16be(f, 0) <= f.size(); }

bool archiveFits(FileBytes f) {
    if (f.size() < 2) return false;
    const std::size_t count = u16le(f, 0);
    const std::size_t end = 2 + 22 * count;
    if (end > f.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 2 + 22 * i;
        if (u32le(f, at + 17) < end || std::uint64_t{u32le(f, at + 17)} + u32le(f, at + 13) > f.size()) return false;
    }
    return true;
}

DetectionVerdict read(ContainerFormat format, std::size_t entries) {
    return DetectionVerdict{DetectionVerdict::Read, format, entries, {}};
}
DetectionVerdict damaged(ContainerFormat format, std::string reason) {
    return DetectionVerdict{DetectionVerdict::Damaged, format, 0, std::move(reason)};
}

// A volume index as restool reads one: the plain index, or behind the
// header a packed one whose unpacked size its block can give.
DetectionVerdict asVolume(FileBytes f) {
    const bool header = f.size() >= 7 && std::memcmp(f.data(), "ABASECP", 7) == 0;
    if (header && f.size() >= 16) {
        const std::uint32_t size = u32be(f, 8);
        const std::uint32_t stored = u32be(f, 12);
        const std::uint64_t words = stored / 4;
        const std::uint64_t most = words < 2 ? 0 : (words - 2) * 32 * 256 / 23;
        if (size != stored && size > most) return damaged(ContainerFormat::VolumeIndex, {});
    }
    const std::optional<Bytes> index = referenceVolumePlainIndex(f, kIndexBudget);
    const std::optional<ReferenceVolume> names = index ? referenceVolumeNames(*index) : std::nullopt;
    if (!names) return damaged(ContainerFormat::VolumeIndex, {});
    return read(ContainerFormat::VolumeIndex, names->names.size());
}

std::string localName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* formatWords(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Resource: return "resource file";
    case ContainerFormat::Archive: return "archive";
    case ContainerFormat::VolumeIndex: return "volume index";
    }
    return "";
}

DetectionVerdict expectedDetection(const std::string& fileName, FileBytes f) {
    const bool magic = f.size() >= 7 && std::memcmp(f.data(), "ABASECP", 7) == 0;
    if (magic || foldedName(localName(fileName)) == "VOL.CNF") return asVolume(f);
    if (resourceFits(f)) return read(ContainerFormat::Resource, u16be(f, 0));
    if (archiveFits(f)) return read(ContainerFormat::Archive, u16le(f, 0));

    const std::size_t res = resourceScore(f);
    const std::size_t arc = archiveScore(f);
    const std::size_t vol = volumeScore(f);
    if (res == 0 && arc == 0 && vol == 0) return DetectionVerdict{};
    if (res >= arc && res >= vol) {
        // It scores, so its entrySize is 30: its table does not fit.
        const std::size_t count = u16be(f, 0);
        return damaged(ContainerFormat::Resource, "table of " + std::to_string(count) + " entries needs " +
                                                      std::to_string(4 + 30 * count) + " bytes, the file has " +
                                                      std::to_string(f.size()));
    }
    if (arc >= vol) {
        const std::size_t count = u16le(f, 0);
        if (2 + 22 * count <= f.size()) return read(ContainerFormat::Archive, count);
        return damaged(ContainerFormat::Archive, "directory of " + std::to_string(count) + " records needs " +
                                                     std::to_string(2 + 22 * count) + " bytes, the file has " +
                                                     std::to_string(f.size()));
    }
    return asVolume(f);
}
