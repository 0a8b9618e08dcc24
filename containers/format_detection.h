// Which of the three containers a file is, judged by its content (and, for
// the volume index, by its name), and reading it as the format chosen.
#pragma once

#include <optional>
#include <string>

#include "container.h"

// A file of unknown format: the format it was taken for (none when it fits
// no format) and what reading it as that format gave.
struct DetectedRead {
    std::optional<ContainerFormat> format;
    ContainerRead read;  // empty when no format fits
};

// A volume index when the file's name is vol.cnf in any case or its bytes
// start with "ABASECP"; a resource file when its count and entrySize 30
// give a table that fits; an archive when its little-endian count gives a
// directory that fits and every record's data lies after the directory and
// inside the file. Each format's table is read once: the read that decides
// the format is the one given back.
DetectedRead readDetected(const std::string& fileName, ByteView file);

// Reads `file` as `format`.
ContainerRead readContainer(ContainerFormat format, ByteView file);
