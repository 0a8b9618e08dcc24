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
// any case or its bytes start with "ABASECP". Otherwise a resource file when
// its count and entrySize 30 give a table that fits; an archive when its
// little-endian count gives a directory that fits and every record's data
// lies after the directory and inside the file. Failing both, the format
// whose header and table checks pass furthest (format_detection.cpp scores
// them; a plain volume index scores by its entrySize of at least 8 and its
// plain names) is read: its container when its reader reads it (a plain
// volume index restool wrote, an archive whose data runs past the end), or
// "damaged FORMAT: " and what its reader found wrong. kNotAContainer when
// no format scores at all. `scattered`: as readArchive takes it.
Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format = std::nullopt,
                                       const ScatteredRead& scattered = {});

// Reads `file` as `format`; the reason is the reader's own.
Result<AnyContainer> readContainer(ContainerFormat format, ByteView file, const ScatteredRead& scattered = {});

// The format a new container named `output` has: a volume index for
// vol.cnf in any case, an archive for a name ending in .arc in any case
// (more than the extension alone), a resource file otherwise.
ContainerFormat formatForOutputName(const std::string& output);
