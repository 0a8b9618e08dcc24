// What restool must take a file for, worked out from the rules of format
// detection as the README states them (its section "Format detection"),
// on the bytes alone: a volume index by its name or "ABASECP"; a resource
// file whose entrySize 30 table fits; an archive whose directory fits and
// whose records' data all lie after it and inside the file; failing both,
// the format that scores highest (ties: resource file, archive, volume
// index), read, or "damaged FORMAT: " and its reader's reason; nothing
// when no format scores. When those rules change, this file is the one
// place to change them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "container.h"
#include "reference_reading.h"

struct DetectionVerdict {
    enum Kind { Read, Damaged, NotAContainer };
    Kind kind = NotAContainer;
    ContainerFormat format = ContainerFormat::Resource;  // Read, Damaged
    std::size_t entries = 0;   // Read: entries, or for a volume index the files it lists
    // Damaged: the whole reason where the README gives its wording (a
    // table or directory that does not fit), else empty: only
    // "damaged FORMAT: " is known.
    std::string reason;
};

DetectionVerdict expectedDetection(const std::string& fileName, FileBytes file);

// "resource file", "archive", "volume index", as the messages name them.
const char* formatWords(ContainerFormat format);
