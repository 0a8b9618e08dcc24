// A container named on the command line, held whole in memory with what
// its reader found: a resource file or an archive with its entries, or a
// volume index with the files it lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "container.h"
#include "input_file.h"
#include "restool/events.h"
#include "result.h"

struct OpenedContainer {
    InputFile input;
    Container container;
};

struct OpenedVolumeIndex {
    InputFile input;
    VolumeIndex index;
};

using OpenedFile = std::variant<OpenedContainer, OpenedVolumeIndex>;

// The whole file at `path` (readInputFile), or the reason it cannot be had.
// `opening`: RegularFileOnly for a file found in a folder's listing.
Result<InputFile> readWholeFile(const std::string& path, std::uint64_t maxBytes = kLargestContainer,
                                platform::Opening opening = platform::Opening::AsNamed);

// Reads `path` whole and as `format` (detected from its content when
// none); the reason, when it cannot be, is for the message about `path`.
// A stream is read only as far as the container it holds reaches
// (bytesWantedFromStream).
// `opening`: as readWholeFile takes it.
// A note given on the way (an unfinished write of the container's set
// dealt with first) goes to `events`.
Result<OpenedFile> openContainer(const std::string& path, std::optional<ContainerFormat> format,
                                 restool::Events& events, platform::Opening opening = platform::Opening::AsNamed);
// The same with the kind of the problem, and without installing the stop
// of an unreadable input (installUnreadableInputStop), which the one above
// does: a container that does not read as
// its format, or an unfinished write of its set that cannot be dealt with,
// is Damaged; the rest as readInputFile gives them.
Result<OpenedFile, ReadProblem> openContainerFile(const std::string& path, std::optional<ContainerFormat> format,
                                                  restool::Events& events,
                                                  platform::Opening opening = platform::Opening::AsNamed);

// False when the file of `opened` no longer holds the stored data of every
// entry (another program shortened it), or cannot be looked at: what was
// read of it may not be its data. One look at the file.
bool stillWhole(const OpenedContainer& opened);

// Ends the run (stopIfShortened) when the file of `opened` no longer holds
// the stored data of `entry`: before an output of that entry is put in
// place, or the entry reported as good.
void stopIfShortened(const OpenedContainer& opened, const ContainerEntry& entry);

// The same for the stored data of every entry of `opened`, once their bytes
// have been copied out (one look at the file).
void stopIfShortened(const OpenedContainer& opened);

// The format of a new container written to `output` when no --format and
// no --like gives one: the one its name gives (formatForOutputName), else,
// when `replacing` (--force) an OUTPUT that is there and reads as a
// container, that container's format; otherwise the reason to refuse:
// "cannot tell the format from the name; give --format res, arc or vol".
// A note of opening that container goes to `events`.
Result<ContainerFormat> formatForNewContainer(const std::string& output, bool replacing, restool::Events& events);
