#include "format_detection.h"

#include <cctype>

#include "archive_reader.h"
#include "resource_reader.h"
#include "support.h"
#include "volume_format.h"
#include "volume_reader.h"

namespace {

bool isVolumeIndexName(const std::string& path) {
    std::string name = fileNameOf(path);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "vol.cnf";
}

}  // namespace

std::optional<ContainerFormat> detectFormat(const std::string& fileName, ByteView file) {
    if (hasVolumeMagic(file.data(), file.size()) || isVolumeIndexName(fileName))
        return ContainerFormat::VolumeIndex;
    if (readResourceFile(file).container) return ContainerFormat::Resource;
    if (looksLikeArchive(file)) return ContainerFormat::Archive;
    return std::nullopt;
}

ContainerRead readContainer(ContainerFormat format, ByteView file) {
    switch (format) {
    case ContainerFormat::Resource: return readResourceFile(file);
    case ContainerFormat::Archive: return readArchive(file);
    case ContainerFormat::VolumeIndex: return readVolumeIndex(file);
    }
    return {};
}
