// Which of the three containers a file is, judged by its content (and, for
// the volume index, by its name), reading it as the format chosen, and the
// format a new container takes from its name.
#pragma once

#include <optional>
#include <string>

#include "container.h"
#include "result.h"

// The reason when no format is plausible.
extern const char* const kNotAContainer;

// The container in `file`, read as `format`, or when none is given as the
// format the file shows. A volume index when the file's name is vol.cnf in
// any case or its bytes start with "ABASECP". Otherwise the first format
// that fits wholly: a resource file when its count and entrySize 30 give a
// table that fits; an archive when its little-endian count gives a
// directory that fits and every record's data lies after the directory and
// inside the file; a plain volume index as restool writes one (a count
// above 0, entrySize at least 8, every entry in the file, every name plain
// printable ASCII). When none fits wholly, the format whose header and
// table checks pass furthest (format_detection.cpp scores them) is taken as
// damaged: its reader's reason, or the container itself when its reader
// can read it (an archive whose data runs past the end). The reason for a
// failure is kNotAContainer (no format is plausible), or "damaged FORMAT: "
// and what its reader found wrong.
Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format = std::nullopt);

// Reads `file` as `format`; the reason is the reader's own.
Result<AnyContainer> readContainer(ContainerFormat format, ByteView file);

// The format a new container named `output` has: a volume index for
// vol.cnf in any case, an archive for a name ending in .arc in any case
// (more than the extension alone), a resource file otherwise.
ContainerFormat formatForOutputName(const std::string& output);
