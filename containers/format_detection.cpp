#include "format_detection.h"

#include "archive_reader.h"
#include "resource_reader.h"
#include "names.h"
#include "volume_format.h"
#include "volume_reader.h"

DetectedRead readDetected(const std::string& fileName, ByteView file) {
    if (hasVolumeMagic(file.data(), file.size()) || isVolumeIndexName(localFileNameOf(fileName)))
        return DetectedRead{ContainerFormat::VolumeIndex, readVolumeIndex(file)};
    ContainerRead resource = readResourceFile(file);
    if (resource.container) return DetectedRead{ContainerFormat::Resource, std::move(resource)};
    ContainerRead archive = readArchive(file);
    if (archive.container && archiveDataFollowsDirectory(*archive.container, file))
        return DetectedRead{ContainerFormat::Archive, std::move(archive)};
    return {};
}

ContainerRead readContainer(ContainerFormat format, ByteView file) {
    switch (format) {
    case ContainerFormat::Resource: return readResourceFile(file);
    case ContainerFormat::Archive: return readArchive(file);
    case ContainerFormat::VolumeIndex: return readVolumeIndex(file);
    }
    return {};
}
