// What unpackres and unarchive must print and write for given input files,
// worked out from the layouts and the programs' documented behaviour alone,
// with the plain decoders: the expectation the reader targets compare the
// real runs with, byte for byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "reference_reading.h"

// Output files by name, as they stand when the run is over.
using ExpectedFiles = std::map<std::string, std::string>;

// Why a run of unpackResourceFile stops, with the numbers that come with it.
struct ResourceStop {
    enum Kind { None, EntrySize, SizeOrder, TruncatedTable };
    Kind kind = None;
    std::uint32_t entry = 0;  // TruncatedTable: the entry the file ends in, from 1
};

// unpackResourceFile on the resource file `file` into `outputDirectory`:
// appends what it prints to `printed` and applies what it writes to `files`.
// Entries are handled in table order. A name that is not plain is refused
// with a line of its own; any other is created (empty, truncating an
// earlier entry of that name) before its sizes are checked. A stored
// block's bytes past the end of the file read as zeros ("READ ERROR"); a
// packed block unpacks into a zero-filled buffer of unpackedSize bytes that
// is written whole, checksum error or not. The header's and the table's
// numbers follow the readers' end-of-file rule.
ResourceStop expectResourceFile(FileBytes file, const std::string& outputDirectory, std::string& printed,
                                ExpectedFiles& files);

// unpackVolumeIndex("vol.cnf", outputDirectory) with the working directory
// holding exactly the files `present` (vol.cnf among them): the exit status,
// what it prints and what it writes.
struct VolumeRun {
    int status = 0;
    std::string printed;
    ExpectedFiles files;
};
VolumeRun expectVolumeIndex(const std::map<std::string, std::string>& present, const std::string& outputDirectory);

// readArchiveIndex and extractEntries on the archive `file`, extracting into
// the working directory.
struct ArchiveRun {
    enum Failure { None, UnexpectedEof, CannotCreateFile };
    Failure failure = None;
    bool directoryRead = true;  // false: readArchiveIndex failed, nothing extracted
    std::size_t records = 0;    // entries in the chain
    std::string printed;
    ExpectedFiles files;
};
ArchiveRun expectArchive(FileBytes file);
