#include "format_detection.h"

#include "archive_reader.h"
#include "resource_reader.h"
#include "names.h"
#include "volume_format.h"
#include "volume_reader.h"

namespace {

template <typename Read>
Result<AnyContainer> asAny(Result<Read> read) {
    if (!read) return failure(read.reason());
    return std::move(*read);
}

Result<AnyContainer> damaged(ContainerFormat format, Result<AnyContainer> read) {
    if (read) return read;
    return failure(std::string("damaged ") + formatDescription(format) + ": " + read.reason());
}

}  // namespace

Result<AnyContainer> readContainer(ContainerFormat format, ByteView file) {
    switch (format) {
    case ContainerFormat::Resource: return asAny(readResourceFile(file));
    case ContainerFormat::Archive: return asAny(readArchive(file));
    case ContainerFormat::VolumeIndex: return asAny(readVolumeIndex(file));
    }
    return failure("no such format");
}

Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format) {
    if (format) return damaged(*format, readContainer(*format, file));
    if (hasVolumeMagic(file.data(), file.size()) || isVolumeIndexName(localFileNameOf(fileName)))
        return damaged(ContainerFormat::VolumeIndex, asAny(readVolumeIndex(file)));
    Result<Container> resource = readResourceFile(file);
    if (resource) return std::move(*resource);
    Result<Container> archive = readArchive(file);
    if (archive && archiveDataFollowsDirectory(*archive, file)) return std::move(*archive);
    return failure("not a resource file, archive or volume index");
}

ContainerFormat formatForOutputName(const std::string& output) {
    const std::string name = foldNameCase(localFileNameOf(output));
    if (isVolumeIndexName(name)) return ContainerFormat::VolumeIndex;
    if (name.size() > 4 && name.ends_with(".ARC")) return ContainerFormat::Archive;
    return ContainerFormat::Resource;
}
