/*
 * Turns the container formats and storage methods into fixed words and back, and builds the shared
 * wording for a table that overruns its file. formatFromKey goes through formatKey rather than a
 * table of its own, so the two directions cannot disagree.
 */
#include "container.h"

const char* formatKey(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Resource: return "res";
    case ContainerFormat::Archive: return "arc";
    case ContainerFormat::VolumeIndex: return "vol";
    }
    return "";
}

const char* formatDescription(ContainerFormat format) {
    switch (format) {
    case ContainerFormat::Resource: return "resource file";
    case ContainerFormat::Archive: return "archive";
    case ContainerFormat::VolumeIndex: return "volume index";
    }
    return "";
}

const char* methodName(EntryMethod method) {
    switch (method) {
    case EntryMethod::Stored: return "stored";
    case EntryMethod::Packed: return "packed";
    case EntryMethod::Lzss: return "lzss";
    }
    return "";
}

std::optional<ContainerFormat> formatFromKey(const std::string& key) {
    for (ContainerFormat format :
         {ContainerFormat::Resource, ContainerFormat::Archive, ContainerFormat::VolumeIndex}) {
        // The comparison is exact and case counts: "arc" gives Archive, "ARC" gives none.
        if (key == formatKey(format)) return format;
    }
    return std::nullopt;
}

std::string tableDoesNotFit(const std::string& table, std::uint64_t needed, std::size_t fileSize) {
    return table + " needs " + std::to_string(needed) + " bytes, the file has " + std::to_string(fileSize);
}

ContainerFormat formatOf(const AnyContainer& read) {
    // A VolumeIndex carries no format field, so the variant's alternative alone tells it apart.
    if (const Container* container = std::get_if<Container>(&read)) return container->format;
    return ContainerFormat::VolumeIndex;
}
