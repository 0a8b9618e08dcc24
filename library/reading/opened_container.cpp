#include "opened_container.h"

#include "format_detection.h"
#include "format_table.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "set_recovery.h"
#include "stream_extent.h"

#include <algorithm>

Result<InputFile> readWholeFile(const std::string& path, std::uint64_t maxBytes, platform::Opening opening) {
    std::string error;
    std::optional<InputFile> input = readInputFile(path, error, maxBytes, {}, opening);
    if (!input) return failure(std::move(error));
    return std::move(*input);
}

Result<OpenedFile> openContainer(const std::string& path, std::optional<ContainerFormat> format,
                                 restool::Events& events, platform::Opening opening) {
    installUnreadableInputStop();  // as readInputFile's callers have it
    Result<OpenedFile, ReadProblem> opened = openContainerFile(path, format, events, opening);
    if (!opened) return failure(opened.reason().text);
    return std::move(*opened);
}

Result<OpenedFile, ReadProblem> openContainerFile(const std::string& path, std::optional<ContainerFormat> format,
                                                  restool::Events& events, platform::Opening opening) {
    using ProblemKind = ReadProblem::Kind;
    // A volume set whose write a stopped run left unfinished, this file's
    // or one beside it, is made whole first (a listed resource file is
    // reached through its index, which was).
    if (format != ContainerFormat::Resource) {
        if (std::string problem = recoverUnfinishedSetWritesOf(path, events); !problem.empty())
            return failure(ReadProblem{ProblemKind::Damaged, std::move(problem)});
    }
    const platform::StreamReach reach = [&](std::span<const std::uint8_t> soFar) {
        return bytesWantedFromStream(path, soFar, format);
    };
    ReadProblem problem;
    std::optional<InputFile> input = readInputFile(path, problem, kLargestContainer, reach, opening);
    if (!input) return failure(std::move(problem));
    // An archive's length fields, one at the start of each block, are read
    // through the file, not by touching its mapping a page at a time.
    const InputBytes& bytes = input->bytes;
    const ScatteredRead scattered = [&bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
        bytes.copyOut(static_cast<std::size_t>(offset), into);
    };
    Result<AnyContainer> read =
        readContainerFile(platform::fileNameInPath(path), ByteView(input->bytes), format, scattered);
    input->bytes.closeFile();
    if (!read) return failure(ReadProblem{ProblemKind::Damaged, read.reason()});
    if (Container* container = std::get_if<Container>(&*read))
        return OpenedContainer{std::move(*input), std::move(*container)};
    return OpenedVolumeIndex{std::move(*input), std::move(std::get<VolumeIndex>(*read))};
}

Result<ContainerFormat> formatForNewContainer(const std::string& output, bool replacing, restool::Events& events) {
    if (const std::optional<ContainerFormat> named = formatForOutputName(platform::fileNameInPath(output)))
        return *named;
    // Only a regular file that is replaced is looked at: a FIFO or a
    // device there would be read (or waited on), and is not replaced anyway.
    if (replacing && output != "-" && platform::isRegularFile(platform::pathFromText(output))) {
        Result<OpenedFile> existing = openContainer(output, std::nullopt, events);
        if (existing) {
            if (const auto* opened = std::get_if<OpenedContainer>(&*existing)) return opened->container.format;
            return ContainerFormat::VolumeIndex;
        }
    }
    return failure("cannot tell the format from the name; give --format " + formatKeyList());
}

namespace {

// The end of the farthest stored data of `opened` that lies in the file.
std::uint64_t storedDataEnd(const OpenedContainer& opened) {
    std::uint64_t farthest = 0;
    for (const ContainerEntry& entry : opened.container.entries)
        farthest = std::max(farthest, std::uint64_t{entry.offset} + entry.storedSize);
    return std::min<std::uint64_t>(farthest, opened.input.bytes.size());
}

}  // namespace

bool stillWhole(const OpenedContainer& opened) { return opened.input.bytes.stillHolds(storedDataEnd(opened)); }

void stopIfShortened(const OpenedContainer& opened) { stopIfShortened(opened.input, storedDataEnd(opened)); }

void stopIfShortened(const OpenedContainer& opened, const ContainerEntry& entry) {
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.storedSize;
    stopIfShortened(opened.input, std::min<std::uint64_t>(end, opened.input.bytes.size()));
}
