#include "format_detection.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "format_table.h"
#include "names.h"

namespace {

Result<AnyContainer> damaged(ContainerFormat format, Result<AnyContainer> read) {
    if (read) return read;
    return failure(std::string("damaged ") + formatDescription(format) + ": " + read.reason());
}

// Files of kinds that are well known by their first bytes, for a file that
// no format fits wholly: named in the message instead of guessed at.
struct KnownKind {
    std::size_t at;          // where the magic bytes lie
    std::string_view magic;  // the bytes
    const char* kind;        // "a ZIP archive"
};

// "looks like a ZIP archive" and so on, or nothing.
std::optional<std::string> knownOtherKind(ByteView file) {
    using namespace std::string_view_literals;
    static const KnownKind kinds[] = {
        {0, "PK\x03\x04"sv, "a ZIP archive"},
        {0, "PK\x05\x06"sv, "a ZIP archive"},
        {0, "\x89PNG\r\n\x1A\n"sv, "a PNG image"},
        {0, "GIF87a"sv, "a GIF image"},
        {0, "GIF89a"sv, "a GIF image"},
        {0, "\xFF\xD8\xFF"sv, "a JPEG image"},
        {0, "%PDF-"sv, "a PDF document"},
        {0, "RIFF"sv, "a RIFF file (WAV, AVI)"},
        {0, "OggS"sv, "an Ogg stream"},
        {4, "ftyp"sv, "an MP4 or QuickTime file"},
        {0, "\x1F\x8B"sv, "a gzip file"},
        {0, "7z\xBC\xAF\x27\x1C"sv, "a 7-Zip archive"},
        {0,
         "\x7F"
         "ELF"sv,
         "an ELF executable"},
        {0, "MZ"sv, "a Windows or DOS executable"},
    };
    for (const KnownKind& known : kinds) {
        if (file.size() < known.at + known.magic.size()) continue;
        if (std::memcmp(file.data() + known.at, known.magic.data(), known.magic.size()) == 0)
            return std::string("looks like ") + known.kind + ", not a resource file, archive or volume index";
    }
    return std::nullopt;
}

// The rules every format adds, in the order of their numbers (of one
// number, in table order).
struct FormatRule {
    const FormatTraits* format;
    const DetectionRule* rule;
    std::size_t inTable;  // its place among all rules, as the table lists them
};

const std::vector<FormatRule>& formatRulesInOrder() {
    static const std::vector<FormatRule> rules = [] {
        std::vector<FormatRule> all;
        for (const FormatTraits& format : allFormats())
            for (const DetectionRule& rule : format.detectionRules) all.push_back({&format, &rule, all.size()});
        std::ranges::sort(all, {}, [](const FormatRule& each) { return std::pair(each.rule->number, each.inTable); });
        return all;
    }();
    return rules;
}

}  // namespace

const char* const kNotAContainer = "not a resource file, archive or volume index";
const char* const kEmptyFile = "empty file";

Result<AnyContainer> readContainer(ContainerFormat format, ByteView file, const ScatteredRead& scattered) {
    return formatTraits(format).read(file, scattered);
}

// The rules, in the order they are tried, are the table under "Format
// detection" in the README: the empty file and --format here, each
// format's own from the format table, then the well-known other kinds and
// the scores here.
Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format, const ScatteredRead& scattered) {
    if (file.size() == 0) return failure(kEmptyFile);
    if (format) return damaged(*format, readContainer(*format, file, scattered));
    const std::string name = localFileNameOf(fileName);
    for (const FormatRule& each : formatRulesInOrder()) {
        const DetectionRule& rule = *each.rule;
        if (!rule.meets(name, file)) continue;
        Result<AnyContainer> read = each.format->read(file, scattered);
        if (rule.decisive) return damaged(each.format->format, std::move(read));
        if (read && (!rule.fits || rule.fits(*read, file))) return read;
    }
    if (std::optional<std::string> kind = knownOtherKind(file)) return failure(std::move(*kind));

    // No format fits wholly: the one whose checks pass furthest is read (ties
    // go to the earlier in the table).
    const FormatTraits* best = nullptr;
    std::size_t bestScore = 0;
    for (const FormatTraits& traits : allFormats()) {
        const std::size_t score = traits.score(file);
        if (score > bestScore) {
            best = &traits;
            bestScore = score;
        }
    }
    if (!best) return failure(kNotAContainer);
    return damaged(best->format, best->read(file, scattered));
}

std::optional<ContainerFormat> formatForOutputName(const std::string& output) {
    const std::string name = localFileNameOf(output);
    for (const FormatTraits& traits : allFormats())
        if (hasOutputName(traits, name)) return traits.format;
    return std::nullopt;
}
