/*
 * Ties each container format to its reader, writer, detection rules, score, reach and size bound
 * in one constant table, and looks rows up by format or output name. Small adapters give the
 * readers one common signature and result type, so code that walks the table need not know which
 * format it handles. The table lasts as long as the program, so the references and spans given out
 * stay valid.
 */
#include "format_table.h"

#include "archive_reader.h"
#include "archive_writer.h"
#include "detection_clues.h"
#include "lzss_format.h"
#include "names.h"
#include "packed_block_format.h"
#include "resource_reader.h"
#include "resource_writer.h"
#include "volume_format.h"
#include "volume_reader.h"
#include "volume_writer.h"

namespace {

// Moves the reader's own container type into AnyContainer, or passes its failure reason on
// unchanged.
template <typename Read>
Result<AnyContainer> asAny(Result<Read> read) {
    if (!read) return failure(read.reason());
    return std::move(*read);
}

// Lets a rule try its reader on every file, leaving the decision to the reader and the rule's fit
// check.
bool anyFile(const std::string&, ByteView) { return true; }

// Not decisive: when the reader refuses the file or it does not fit wholly, detection goes on to
// the next rule. std::get relies on this row's reader giving a Container.
constexpr DetectionRule kResourceRules[] = {
    {5, anyFile, false,
     [](const AnyContainer& read, ByteView file) {
         return fitsWholly(kResourceTableLayout, std::get<Container>(read), file);
     }},
};

constexpr DetectionRule kArchiveRules[] = {
    {6, anyFile, false,
     [](const AnyContainer& read, ByteView file) {
         return fitsWholly(kArchiveTableLayout, std::get<Container>(read), file);
     }},
};

// Numbers order these among the rules of all formats, so 7 and 8 are tried only after resource
// files and archives had their turn at 5 and 6. A decisive rule that is met ends detection even if
// the read fails; rule 4 does not, and with no fit check a successful read is enough for it.
constexpr DetectionRule kVolumeRules[] = {
    {3, [](const std::string& name, ByteView) { return isVolumeIndexName(name); }, true, nullptr},
    {4, [](const std::string&, ByteView file) { return consistentVolumeHeader(file); }, false, nullptr},
    {7, [](const std::string&, ByteView file) { return writtenPlainVolumeIndex(file); }, true, nullptr},
    {8, [](const std::string&, ByteView file) { return hasVolumeMagic(file.data(), file.size()); }, true, nullptr},
};

// Row order matters: equal scores go to the earlier row, and the first row is what formatTraits
// falls back on. The values are positional and must follow the field order of FormatTraits.
constexpr FormatTraits kFormats[] = {
    {
        ContainerFormat::Resource,
        "res",
        "resource file",
        "*.res",
        [](ByteView file, const ScatteredRead&) { return asAny(readResourceFile(file)); },
        writeResourceFile,
        kResourceRules,
        [](ByteView file) { return recordTableScore(kResourceTableLayout, file); },
        [](ByteView soFar, bool trusted) { return recordTableReach(kResourceTableLayout, soFar, trusted); },
        maxPackedOutput,
        false,
    },
    {
        ContainerFormat::Archive,
        "arc",
        "archive",
        "*.arc",
        [](ByteView file, const ScatteredRead& scattered) { return asAny(readArchive(file, scattered)); },
        writeArchive,
        kArchiveRules,
        [](ByteView file) { return recordTableScore(kArchiveTableLayout, file); },
        [](ByteView soFar, bool trusted) { return recordTableReach(kArchiveTableLayout, soFar, trusted); },
        maxLzssOutput,
        false,
    },
    {
        ContainerFormat::VolumeIndex,
        "vol",
        "volume index",
        "vol.cnf",
        [](ByteView file, const ScatteredRead&) { return asAny(readVolumeIndex(file)); },
        writeVolumeIndex,
        kVolumeRules,
        plainVolumeScore,
        volumeReach,
        maxPackedOutput,  // a packed index is a packed block
        true,
    },
};

}  // namespace

std::span<const FormatTraits> allFormats() { return kFormats; }

const FormatTraits& formatTraits(ContainerFormat format) {
    for (const FormatTraits& traits : kFormats)
        if (traits.format == format) return traits;
    // A value that no row lists gets the first row, so the reference is always valid.
    return kFormats[0];
}

// A pattern with a star matches by extension, one without by the whole name, both ignoring letter
// case. For "*.arc" the extension is ".arc": "DATA.ARC" matches, while ".arc" alone does not, as
// the name must be longer.
bool hasOutputName(const FormatTraits& traits, const std::string& name) {
    const std::string_view rule = traits.outputName;
    const std::string folded = foldNameCase(name);
    if (!rule.starts_with('*')) return folded == foldNameCase(std::string(rule));
    const std::string extension = foldNameCase(std::string(rule.substr(1)));
    return folded.size() > extension.size() && folded.ends_with(extension);
}

std::vector<std::string> formatKeys() {
    std::vector<std::string> keys;
    for (const FormatTraits& traits : kFormats) keys.emplace_back(traits.key);
    return keys;
}

std::string formatKeyList(std::string_view between, std::string_view beforeLast) {
    std::string list;
    const std::size_t count = std::size(kFormats);
    for (std::size_t i = 0; i < count; ++i) {
        // The last separator differs: ", " and " or " give "res, arc or vol".
        if (i > 0) list += i + 1 == count ? beforeLast : between;
        list += kFormats[i].key;
    }
    return list;
}
