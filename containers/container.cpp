/*
 * Answers questions about formats and methods: keys and descriptions come from the format table,
 * so a lookup by key and its reverse cannot disagree, while method names are spelled out here.
 */
#include "container.h"

#include "format_table.h"

const char* formatKey(ContainerFormat format) { return formatTraits(format).key; }

const char* formatDescription(ContainerFormat format) { return formatTraits(format).description; }

const char* methodName(EntryMethod method) {
    switch (method) {
    case EntryMethod::Stored: return "stored";
    case EntryMethod::Packed: return "packed";
    case EntryMethod::Lzss: return "lzss";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new method is left out.
    return "";
}

std::optional<ContainerFormat> formatFromKey(const std::string& key) {
    for (const FormatTraits& traits : allFormats())
        if (key == traits.key) return traits.format;
    return std::nullopt;
}

std::string tableDoesNotFit(const std::string& table, std::uint64_t needed, std::size_t fileSize) {
    return table + " needs " + std::to_string(needed) + " bytes, the file has " + std::to_string(fileSize);
}

ContainerFormat formatOf(const AnyContainer& read) {
    if (const Container* container = std::get_if<Container>(&read)) return container->format;
    return ContainerFormat::VolumeIndex;
}
