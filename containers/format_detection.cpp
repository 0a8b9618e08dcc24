#include "format_detection.h"

#include "archive_reader.h"
#include "resource_reader.h"
#include "support.h"
#include "volume_format.h"
#include "volume_reader.h"

std::optional<ContainerFormat> detectFormat(const std::string& fileName, ByteView file) {
    if (hasVolumeMagic(file.data(), file.size()) || isVolumeIndexName(fileNameOf(fileName)))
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
