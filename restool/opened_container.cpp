#include "opened_container.h"

#include "format_detection.h"
#include "platform/path_text.h"
#include "set_recovery.h"

Result<InputFile> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    std::string error;
    std::optional<InputFile> input = readInputFile(path, error, maxBytes);
    if (!input) return failure(std::move(error));
    return std::move(*input);
}

Result<OpenedFile> openContainer(const std::string& path, std::optional<ContainerFormat> format) {
    // A volume set whose write a stopped run left unfinished, this file's
    // or one beside it, is made whole first (a listed resource file is
    // reached through its index, which was).
    if (format != ContainerFormat::Resource) {
        if (std::string problem = recoverUnfinishedSetWritesOf(path); !problem.empty()) return failure(std::move(problem));
    }
    Result<InputFile> input = readWholeFile(path);
    if (!input) return failure(input.reason());
    // An archive's length fields, one at the start of each block, are read
    // through the file, not by touching its mapping a page at a time.
    const InputBytes& bytes = input->bytes;
    const ScatteredRead scattered = [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
        bytes.copyOut(static_cast<std::size_t>(offset), into);
    };
    Result<AnyContainer> read =
        readContainerFile(platform::fileNameInPath(path), ByteView(input->bytes), format, scattered);
    input->bytes.closeFile();
    if (!read) return failure(read.reason());
    if (Container* container = std::get_if<Container>(&*read))
        return OpenedContainer{std::move(*input), std::move(*container)};
    return OpenedVolumeIndex{std::move(*input), std::move(std::get<VolumeIndex>(*read))};
}
