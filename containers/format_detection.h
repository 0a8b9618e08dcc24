// Which of the three containers a file is, judged by its content (and, for
// the volume index, by its name), reading it as the format chosen, and the
// format a new container takes from its name.
#pragma once

#include <optional>
#include <string>

#include "container.h"
#include "result.h"

// The reason when no format is plausible, and for a file of no bytes.
extern const char* const kNotAContainer;
extern const char* const kEmptyFile;

// The container in `file`, read as `format`, or when none is given as the
// format the file shows, by the rules of the table under "Format detection"
// in the README, tried in its order: an empty file is none; a file named
// vol.cnf in any letter case is a volume index; "ABASECP" with a header
// whose sizes agree with each other and the file, and that reads, is a
// packed volume index; a resource file or an archive whose reader reads it,
// every entry's data inside the file (an archive's after its directory),
// is one (one of no entries only when the file is its header alone); a
// plain volume index laid out as restool writes one is one; "ABASECP"
// otherwise is a damaged volume index; a file of a well-known other kind
// (ZIP, PNG, an executable, ...) is named as such; failing all these, the
// format whose header and table checks pass furthest (each row of the
// format table scores them) is read: its container when its reader reads
// it (an archive whose data runs past the end), or "damaged FORMAT: " and
// what its reader found wrong. kNotAContainer when no format scores at
// all. The rules of the formats themselves are their rows' (format_table.h).
// `scattered`: as readArchive takes it.
Result<AnyContainer> readContainerFile(const std::string& fileName, ByteView file,
                                       std::optional<ContainerFormat> format = std::nullopt,
                                       const ScatteredRead& scattered = {});

// Reads `file` as `format`; the reason is the reader's own.
Result<AnyContainer> readContainer(ContainerFormat format, ByteView file, const ScatteredRead& scattered = {});

// The format a new container named `output` has: a volume index for
// vol.cnf in any case, an archive for a name ending in .arc, a resource
// file for one ending in .res (in any case, more than the extension
// alone); none for any other name.
std::optional<ContainerFormat> formatForOutputName(const std::string& output);
