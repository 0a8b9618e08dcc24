// What restool must take a file for, worked out from the table of format
// detection rules as the README states them (its section "Format
// detection"), rule by rule, on the bytes alone: an empty file; a volume
// index by its name, or by "ABASECP" and a header that agrees with the
// file; a resource file whose entrySize 30 table fits; an archive whose
// directory fits and whose records' data all lie after it and inside the
// file (with no entries, either only as its bare header); a plain index
// laid out as the writer lays one out; "damaged volume index" for the
// magic otherwise; a well-known other kind by its magic bytes; failing
// all, the format that scores highest (ties: resource file, archive,
// volume index), read, or "damaged FORMAT: " and its reader's reason;
// nothing when no format scores. When those rules change, this file is the
// one place to change them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "container.h"
#include "reference_reading.h"

struct DetectionVerdict {
    enum Kind { Read, Damaged, EmptyFile, OtherKind, NotAContainer };
    Kind kind = NotAContainer;
    ContainerFormat format = ContainerFormat::Resource;  // Read, Damaged
    std::size_t entries = 0;                             // Read: entries, or for a volume index the files it lists
    // Damaged: the whole reason where the README gives its wording (a
    // table or directory that does not fit), else empty: only
    // "damaged FORMAT: " is known.
    std::string reason;
    // Read (a resource file or an archive): the entries, numbered from 0,
    // whose stored data does not lie wholly in the file, with their names.
    std::vector<std::pair<std::size_t, std::string>> outside;
};

DetectionVerdict expectedDetection(const std::string& fileName, FileBytes file);

// A name as restool's messages show it: printable valid UTF-8 as it is, a
// backslash doubled, every other byte (controls, C1 controls, bytes outside
// valid UTF-8) as \xHH.
std::string shownName(const std::string& name);

// "resource file", "archive", "volume index", as the messages name them.
const char* formatWords(ContainerFormat format);
