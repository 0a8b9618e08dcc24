// Arbitrary bytes through what restool's list and test do: format
// detection, reading as every format, the table and the JSON document of
// the container, and decoding every entry in memory. The first byte picks
// the file name (bit 0: "vol.cnf", which selects the volume index by name).
//
// Each reader is held against the layout read directly (reference_reading.h):
// it reads exactly when the table fits, with the same names, offsets, sizes
// and methods. decodeEntry is held against the plain decoders: an entry is
// good exactly when they decode it, with the same bytes (a stored entry's are
// the block at its offset), and is refused for the reason its method allows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "byte_order.h"
#include "container_report.h"
#include "entry_decoding.h"
#include "format_detection.h"
#include "fuzz_support.h"
#include "packed_block_format.h"
#include "reference_reading.h"
#include "volume_format.h"

namespace {

constexpr std::uint64_t kBudget = 4 << 20;

std::FILE* nowhere() {
    static std::FILE* stream = std::fopen("/dev/null", "w");
    return stream;
}

ReferenceMethod referenceMethod(EntryMethod method) {
    switch (method) {
    case EntryMethod::Stored: return ReferenceMethod::Stored;
    case EntryMethod::Packed: return ReferenceMethod::Packed;
    case EntryMethod::Lzss: return ReferenceMethod::Lzss;
    }
    return ReferenceMethod::Stored;
}

// True for a packed volume index whose unpacked size is above the most its
// stored block could unpack to.
bool packedIndexAboveBound(ByteView file) {
    if (file.size() < 16 || !hasVolumeMagic(file.data(), file.size())) return false;
    const std::uint32_t size = loadU32BE(file.data() + 8);
    const std::uint32_t stored = loadU32BE(file.data() + 12);
    return size != stored && size > maxPackedOutput(stored);
}

std::size_t entryCount(const AnyContainer& read) {
    if (const VolumeIndex* index = std::get_if<VolumeIndex>(&read)) return index->files.size();
    return std::get<Container>(read).entries.size();
}

void requireSameEntries(const Container& container, const std::vector<ReferenceEntry>& reference) {
    require(container.entries.size() == reference.size(), "the reader gives every entry of the table");
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const ContainerEntry& entry = container.entries[i];
        require(entry.name == reference[i].name, "the reader gives each entry's name");
        require(entry.offset == reference[i].offset && entry.storedSize == reference[i].storedSize,
                "the reader gives each entry's offset and stored size");
        require(entry.size == reference[i].size, "the reader gives each entry's decoded size");
        require(referenceMethod(entry.method) == reference[i].method, "the reader gives each entry's method");
    }
}

// The reader of `format` against the layout read directly; the reference
// entries when the table is there.
std::optional<std::vector<ReferenceEntry>> checkReader(ByteView file, ContainerFormat format,
                                                       const Result<AnyContainer>& read) {
    std::optional<std::vector<ReferenceEntry>> reference;
    if (format == ContainerFormat::Resource) reference = referenceResourceTable(file);
    if (format == ContainerFormat::Archive) reference = referenceArchiveDirectory(file);
    if (format == ContainerFormat::VolumeIndex) {
        const std::optional<Bytes> index = referenceVolumePlainIndex(file, kBudget);
        const std::optional<ReferenceVolume> volume = index ? referenceVolumeNames(*index) : std::nullopt;
        // As for a packed entry: a declared size above the bound for the
        // stored size is refused, whatever the block's own N.
        if (volume && !read && packedIndexAboveBound(file)) return std::nullopt;
        require(read.ok() == volume.has_value(), "a volume index reads exactly when its index holds its entries");
        if (!volume) return std::nullopt;
        const VolumeIndex& listing = std::get<VolumeIndex>(*read);
        require(listing.entrySize == volume->entrySize, "the index's entrySize");
        require(listing.files.size() == volume->names.size(), "every listed name");
        for (std::size_t i = 0; i < volume->names.size(); ++i)
            require(listing.files[i].name == volume->names[i] && listing.files[i].offset == volume->at[i],
                    "each listed name and where it stands");
        return std::nullopt;
    }
    require(read.ok() == reference.has_value(), "a table reads exactly when it fits");
    if (reference) requireSameEntries(std::get<Container>(*read), *reference);
    if (reference && format == ContainerFormat::Archive) {
        // The length fields read apart, as restool reads them from a mapped
        // file: only bytes inside the file are asked for, and the entries
        // are the same.
        const ScatteredRead scattered = [file](std::uint64_t offset, std::span<std::uint8_t> into) {
            require(offset <= file.size() && into.size() <= file.size() - offset, "a scattered read inside the file");
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
        };
        const Result<AnyContainer> apart = readContainer(format, file, scattered);
        require(apart.ok(), "a table read with its length fields apart reads");
        requireSameEntries(std::get<Container>(*apart), *reference);
    }
    return reference;
}

// decodeEntry against the plain decoders.
void checkDecoding(ByteView file, const ReferenceEntry& reference, const DecodedEntry& decoded) {
    const ReferenceDecoding expected = referenceDecode(file, reference, kBudget);
    // restool allocates nothing for a declared size above the most that the
    // stored block could unpack to, even though the block's own N may be
    // smaller and the rest of the declared size zeros, as the games read it:
    // such an entry is refused, and only such an entry may be.
    const bool declaredAboveBound =
        reference.method == ReferenceMethod::Packed && reference.size > maxPackedOutput(reference.storedSize);
    switch (expected.kind) {
    case ReferenceDecoding::Decoded:
        if (declaredAboveBound && decoded.result == EntryResult::SizeImpossible) break;
        require(decoded.result == EntryResult::Ok, "an entry the plain decoders decode is good");
        require(decoded.bytes.size() == expected.bytes.size(), "a good entry has its declared size");
        require(std::equal(decoded.bytes.begin(), decoded.bytes.end(), expected.bytes.begin()),
                "a good entry has the plain decoders' bytes");
        return;
    case ReferenceDecoding::OutsideFile:
        require(decoded.result == EntryResult::DataOutsideFile, "data outside the file is reported so");
        break;
    case ReferenceDecoding::Failed:
        if (reference.method == ReferenceMethod::Packed)
            require(decoded.result == (reference.size < reference.storedSize           ? EntryResult::SizesInconsistent
                                       : decoded.result == EntryResult::SizeImpossible ? EntryResult::SizeImpossible
                                                                                       : EntryResult::ChecksumError),
                    "a packed block that does not unpack is refused for its reason");
        else
            require(decoded.result == EntryResult::DataEndsEarly || decoded.result == EntryResult::SizeImpossible,
                    "an LZSS block that ends early is refused for its reason");
        break;
    case ReferenceDecoding::TooLarge:
        require(decoded.result != EntryResult::Ok, "no entry of a few kilobytes decodes to megabytes");
        break;
    }
    require(decoded.bytes.empty(), "no bytes from a failed entry");
}

// A plain index may list 65535 names from a few bytes (entrySize 0);
// its report is the same code as for ten, at a thousandfold the cost.
constexpr std::size_t kMostReported = 1024;

void listIndex(const std::string& name, ByteView file, const VolumeIndex& index) {
    if (index.files.size() > kMostReported) return;
    const restool::Result<restool::Container> opened = restool::Container::fromBytes(
        std::vector<std::uint8_t>(file.begin(), file.end()), restool::Format::VolumeIndex, name);
    require(opened.ok(), "a volume index read from its bytes");
    std::fputs(volumeIndexTable(*opened).c_str(), nowhere());
    const nlohmann::json json = volumeIndexJson(*opened, false);
    require(json["entries"].size() == index.files.size(), "the JSON document has a row per listed file");
    require(!json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).empty(), "a JSON document");
}

void listAndTest(const std::string& name, ByteView file, ContainerFormat format) {
    const Result<AnyContainer> read = readContainer(format, file);
    require(read || !read.reason().empty(), "a container, or a reason that says why not");
    const std::optional<std::vector<ReferenceEntry>> reference = checkReader(file, format, read);
    if (!read) return;
    require(formatOf(*read) == format, "the format asked for");
    if (const VolumeIndex* index = std::get_if<VolumeIndex>(&*read)) {
        listIndex(name, file, *index);
        return;
    }
    const Container& container = std::get<Container>(*read);

    if (reference) {
        for (std::size_t i = 0; i < container.entries.size(); ++i)
            checkDecoding(file, (*reference)[i], decodeEntry(file, container.entries[i]));
    }
    if (container.entries.size() > kMostReported) return;
    const restool::Result<restool::Container> opened = restool::Container::fromBytes(
        std::vector<std::uint8_t>(file.begin(), file.end()), *restool::formatFromKey(::formatKey(format)), name);
    require(opened.ok(), "a container read from its bytes as its format");
    std::vector<restool::EntryCheck> results;
    for (std::size_t i = 0; i < opened->entries().size(); ++i) results.push_back({opened->check(i), false});
    std::fputs(containerTable(*opened, opened->entries(), &results).c_str(), nowhere());
    const nlohmann::json json = containerJson(*opened, opened->entries(), &results);
    require(json["entries"].size() == container.entries.size(), "the JSON document has a row per entry");
    require(!json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).empty(), "a JSON document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string name = (data[0] & 1) ? "vol.cnf" : "in.bin";
    const ByteView file(data + 1, size - 1);
    const Result<AnyContainer> detected = readContainerFile(name, file);
    if (detected) {
        const Result<AnyContainer> again = readContainer(formatOf(*detected), file);
        require(again && entryCount(*again) == entryCount(*detected),
                "detection gives what reading as the detected format gives");
        const ContainerFormat found = formatOf(*detected);
        require(found == ContainerFormat::VolumeIndex || entryCount(*detected) > 0 ||
                    file.size() == (found == ContainerFormat::Resource ? 4u : 2u),
                "a container of no entries is detected only when it is its header alone");
    } else if (detected.reason() != kNotAContainer && detected.reason() != kEmptyFile &&
               !detected.reason().starts_with("looks like ")) {
        // Taken as a damaged FORMAT: reading as that format fails the same way.
        bool named = false;
        for (ContainerFormat format :
             {ContainerFormat::Resource, ContainerFormat::Archive, ContainerFormat::VolumeIndex}) {
            const std::string prefix = std::string("damaged ") + formatDescription(format) + ": ";
            if (!detected.reason().starts_with(prefix)) continue;
            const Result<AnyContainer> again = readContainer(format, file);
            require(!again && prefix + again.reason() == detected.reason(),
                    "detection gives what reading as the detected format gives");
            named = true;
        }
        require(named, "a failed detection names a damaged format, or none");
    }
    for (ContainerFormat format : {ContainerFormat::Resource, ContainerFormat::Archive, ContainerFormat::VolumeIndex})
        listAndTest(name, file, format);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }
