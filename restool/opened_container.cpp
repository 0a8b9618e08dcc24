#include "opened_container.h"

#include "format_detection.h"

Result<InputFile> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    std::string error;
    std::optional<InputFile> input = readInputFile(path, error, maxBytes);
    if (!input) return failure(std::move(error));
    return std::move(*input);
}

Result<OpenedFile> openContainer(const std::string& path, std::optional<ContainerFormat> format) {
    Result<InputFile> input = readWholeFile(path);
    if (!input) return failure(input.reason());
    Result<AnyContainer> read = readContainerFile(path, ByteView(input->bytes), format);
    if (!read) return failure(read.reason());
    if (Container* container = std::get_if<Container>(&*read))
        return OpenedContainer{std::move(*input), std::move(*container)};
    return OpenedVolumeIndex{std::move(*input), std::move(std::get<VolumeIndex>(*read))};
}
