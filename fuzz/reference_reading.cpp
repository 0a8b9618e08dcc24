/*
 * Reads the three container layouts by plain arithmetic on a byte span and turns them into lists
 * of entries or names. The resource and archive tables are checked to fit before an entry is read,
 * and a list that does not fit comes back as nullopt, never in part. Their entries then go with
 * the same file bytes to referenceDecode, which checks each block's range itself. A volume index
 * takes two steps, plain bytes first and names second.
 */
#include "reference_reading.h"

#include <algorithm>
#include <cstring>

#include "lzss_decoder.h"
#include "reverse_unpacker.h"

namespace {

// The caller guarantees four readable bytes. Each is widened before the shift, since a promoted
// int could not hold a byte of 0x80 or more shifted by 24. Bytes 00 00 01 02 give 258.
std::uint32_t u32be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t u32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The name in a field of `width` bytes: up to the first NUL.
std::string fieldName(const std::uint8_t* p, std::size_t width) {
    // A field without a NUL gives its full width, so a resource name can come out 14 characters
    // long.
    std::size_t length = 0;
    while (length < width && p[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

}  // namespace

std::optional<std::vector<ReferenceEntry>> referenceResourceTable(FileBytes file) {
    if (file.size() < 4) return std::nullopt;
    const std::size_t count = (std::size_t{file[0]} << 8) | file[1];
    const std::size_t entrySize = (std::size_t{file[2]} << 8) | file[3];
    // count is at most 65535, so the product cannot overflow. Two entries need 4 + 2 * 30 = 64
    // bytes; bytes after the table are allowed.
    if (entrySize != 30 || 4 + count * 30 > file.size()) return std::nullopt;
    std::vector<ReferenceEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* raw = file.data() + 4 + i * 30;
        ReferenceEntry entry;
        entry.name = fieldName(raw, 14);
        entry.offset = u32be(raw + 14);
        entry.storedSize = u32be(raw + 18);
        entry.size = u32be(raw + 22);
        // The table has no method flag: equal sizes mean stored. A size below the stored one also
        // becomes Packed here and is turned down by referenceDecode.
        entry.method = entry.size == entry.storedSize ? ReferenceMethod::Stored : ReferenceMethod::Packed;
        entries.push_back(entry);
    }
    return entries;
}

std::optional<std::vector<ReferenceEntry>> referenceArchiveDirectory(FileBytes file) {
    if (file.size() < 2) return std::nullopt;
    const std::size_t count = file[0] | (std::size_t{file[1]} << 8);
    if (2 + count * 22 > file.size()) return std::nullopt;
    std::vector<ReferenceEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* raw = file.data() + 2 + i * 22;
        ReferenceEntry entry;
        entry.name = fieldName(raw, 13);
        entry.storedSize = u32le(raw + 13);
        entry.offset = u32le(raw + 17);
        entry.size = entry.storedSize;
        if (raw[21] != 0) {
            entry.method = ReferenceMethod::Lzss;
            // The offset is widened so that one near 4 GiB cannot wrap around and pass as inside
            // the file. Only N's four bytes must lie in the file here; referenceDecode checks the
            // whole block.
            const bool holdsN = entry.storedSize >= 4 && std::uint64_t{entry.offset} + 4 <= file.size();
            entry.size = holdsN ? u32le(file.data() + entry.offset) : 0;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::optional<Bytes> referenceVolumePlainIndex(FileBytes file, std::uint64_t budget) {
    const bool header = file.size() >= 7 && std::memcmp(file.data(), "ABASECP", 7) == 0;
    if (!header) {
        if (file.size() > budget) return std::nullopt;
        return Bytes(file.begin(), file.end());
    }
    if (file.size() < 16) return std::nullopt;
    const std::uint32_t size = u32be(file.data() + 8);
    const std::uint32_t stored = u32be(file.data() + 12);
    // Runs after the 16-byte check, so the subtraction cannot wrap, and before the allocation, so
    // a declared size cannot ask for more than budget. With size < stored the copy below would
    // overrun the buffer.
    if (stored > file.size() - 16 || size < stored || size > budget) return std::nullopt;
    Bytes index(size, 0);
    std::copy(file.begin() + 16, file.begin() + 16 + stored, index.begin());
    if (size == stored) return index;
    ReverseUnpacker state{};
    if (!unpack(state, index.data(), stored, index.data(), size)) return std::nullopt;
    return index;
}

std::optional<ReferenceVolume> referenceVolumeNames(const Bytes& plainIndex) {
    if (plainIndex.size() < 4) return std::nullopt;
    const std::size_t count = (std::size_t{plainIndex[0]} << 8) | plainIndex[1];
    ReferenceVolume volume;
    volume.entrySize = static_cast<std::uint16_t>((plainIndex[2] << 8) | plainIndex[3]);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 4 + i * volume.entrySize;
        // Tested entry by entry because entrySize may be less than 8. With entrySize 0 every entry
        // starts at 4, so 12 bytes can list 65535 names.
        if (at + 8 > plainIndex.size()) return std::nullopt;
        volume.names.push_back(fieldName(plainIndex.data() + at, 8));
        volume.at.push_back(static_cast<std::uint32_t>(at));
    }
    return volume;
}

ReferenceDecoding referenceDecode(FileBytes file, const ReferenceEntry& entry, std::uint64_t budget) {
    ReferenceDecoding result;
    if (std::uint64_t{entry.offset} + entry.storedSize > file.size()) {
        result.kind = ReferenceDecoding::OutsideFile;
        return result;
    }
    const std::uint8_t* block = file.data() + entry.offset;
    switch (entry.method) {
    case ReferenceMethod::Stored: result.bytes.assign(block, block + entry.storedSize); return result;
    case ReferenceMethod::Packed: {
        // unpackedSize is never the smaller of the two sizes.
        if (entry.size < entry.storedSize) {
            result.kind = ReferenceDecoding::Failed;
            return result;
        }
        if (entry.size > budget) {
            result.kind = ReferenceDecoding::TooLarge;
            return result;
        }
        result.bytes.assign(entry.size, 0);
        ReverseUnpacker state{};
        if (!unpack(state, block, entry.storedSize, result.bytes.data(), static_cast<std::uint32_t>(entry.size)))
            result = ReferenceDecoding{ReferenceDecoding::Failed, {}};
        return result;
    }
    case ReferenceMethod::Lzss: {
        // N is read ahead of decodeLzss so that an oversized block is never decoded. A block under
        // four bytes has no N and fails in decodeLzss instead.
        if (entry.storedSize >= 4 && u32le(block) > budget) {
            result.kind = ReferenceDecoding::TooLarge;
            return result;
        }
        const LzssResult decoded = decodeLzss(block, entry.storedSize);
        if (decoded.status != LzssStatus::Complete) {
            result.kind = ReferenceDecoding::Failed;
            return result;
        }
        if (decoded.length != 0) result.bytes.assign(decoded.bytes.get(), decoded.bytes.get() + decoded.length);
        return result;
    }
    }
    return result;
}

std::string foldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return folded;
}

bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

std::size_t nameMaxOf(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Resource: return 13;
    case ContainerFormat::Archive: return 12;
    case ContainerFormat::VolumeIndex: return 8;
    }
    return 0;
}

bool namesFit(const std::vector<std::string>& names, std::size_t maxLength) {
    std::vector<std::string> folded;
    for (const std::string& name : names) {
        if (!plainName(name) || name.size() > maxLength) return false;
        folded.push_back(foldedName(name));
    }
    // Sorting puts equal folded names side by side, where adjacent_find sees them: Readme and
    // README both fold to README and are refused.
    std::sort(folded.begin(), folded.end());
    return std::adjacent_find(folded.begin(), folded.end()) == folded.end();
}
