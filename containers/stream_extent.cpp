#include "stream_extent.h"

#include <algorithm>

#include "format_table.h"
#include "names.h"
#include "volume_format.h"

namespace {

// Enough of any file to tell its format: the packed-index header, the
// longest magic of a well-known kind.
constexpr std::uint64_t kBytesToTellTheFormat = kVolumeHeaderSize;

// The format a stream's name alone gives (vol.cnf in any letter case): a
// format whose new files have one whole name.
std::optional<ContainerFormat> formatOfWholeName(const std::string& name) {
    for (const FormatTraits& traits : allFormats())
        if (traits.outputName[0] != '*' && hasOutputName(traits, name)) return traits.format;
    return std::nullopt;
}

}  // namespace

std::uint64_t bytesWantedFromStream(const std::string& fileName, ByteView soFar,
                                    std::optional<ContainerFormat> format) {
    if (!format) format = formatOfWholeName(localFileNameOf(fileName));
    std::uint64_t wanted = kBytesToTellTheFormat;
    const bool trusted = format.has_value();
    for (const FormatTraits& traits : allFormats())
        if (!format || *format == traits.format) wanted = std::max(wanted, traits.streamReach(soFar, trusted));
    return wanted;
}
