// The one table of the container formats: what the programs know of each
// format, one row a format. Names, detection, stream reading, writing, the
// format of a new file's name and the decode bound of shared data all read
// it. A new format is a ContainerFormat value and one row (in
// format_table.cpp) with its reader, its writer and the checks its rules
// and score use (detection_clues.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container.h"
#include "new_entry.h"
#include "result.h"
#include "write_result.h"

// One rule a format adds to the table under "Format detection" in the
// README. Detection tries the rules of every format in the order of their
// numbers, after the empty file and --format and before the well-known
// other kinds and the scores.
struct DetectionRule {
    int number;  // the rule's row in the README's table
    // The file, by its name without directories and its bytes, meets it.
    bool (*meets)(const std::string& name, ByteView file);
    // Decisive: a file that meets the rule is this format, read by its
    // reader, or "damaged FORMAT: " and the reader's reason. Otherwise the
    // file is taken only when it reads and `fits` (null: any reading fits)
    // says the reading fits the file, and the next rule is tried when not.
    bool decisive;
    bool (*fits)(const AnyContainer& read, ByteView file);
};

struct FormatTraits {
    ContainerFormat format;
    const char* key;          // on the command line and in JSON: "res"
    const char* description;  // for people: "resource file"
    // The name a new container of this format has: a whole name ("vol.cnf"),
    // or "*" and an extension ("*.arc"), which a longer name ends in; in any
    // letter case either way.
    const char* outputName;
    // The whole file read as this format: the reader's reason when it does
    // not read. `scattered`: as readArchive takes it.
    Result<AnyContainer> (*read)(ByteView file, const ScatteredRead& scattered);
    // The whole file of `entries` (container_writer.h's writeContainer).
    WriteResult (*write)(const std::vector<NewEntry>& entries, const ContainerWriteOptions& options);
    std::span<const DetectionRule> detectionRules;
    // How far a file passes this format's checks, for a file that no format
    // fits wholly (0: not at all); the highest score is read as its format.
    std::size_t (*score)(ByteView file);
    // The bytes a stream needs as this format, from its first ones
    // (stream_extent.h); `trusted`: the format was given or named.
    std::uint64_t (*streamReach)(ByteView soFar, bool trusted);
    // The most bytes this format's coded data of `storedSize` bytes can
    // decode to: the bound of entries that share stored data.
    std::uint64_t (*mostDecodedFrom)(std::uint32_t storedSize);
    // A file of this format lists other files (a volume index lists
    // resource files) instead of holding entries' data.
    bool listsOtherFiles;
};

// Every format, in the order ties between detection scores go by.
std::span<const FormatTraits> allFormats();
const FormatTraits& formatTraits(ContainerFormat format);

// True when `name` (no directory part) is the one `traits.outputName` says.
bool hasOutputName(const FormatTraits& traits, const std::string& name);

// The keys in table order, for the command line's choices.
std::vector<std::string> formatKeys();
// The keys joined for a message: "res, arc or vol"; with "|" for both,
// the placeholder "res|arc|vol".
std::string formatKeyList(std::string_view between = ", ", std::string_view beforeLast = " or ");
