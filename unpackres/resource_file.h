// Unpacking of a resource file open on a stream into an output directory,
// with the program's progress lines (the layout is in resource_format.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Why a run had to stop. Per-entry problems never stop a run; a malformed
// container or missing memory does.
struct UnpackStop {
    enum Kind {
        None,
        EntrySize,       // entrySize is not 30
        SizeOrder,       // unpackedSize < packedSize
        MissingBuffer,   // `buffer` could not be allocated
        TruncatedTable,  // the file ends inside entry number `entry` (counted from 1)
        TruncatedIndex,  // a volume index too short for the entries it lists
    };
    Kind kind = None;
    const char* buffer = nullptr;
    std::uint32_t entry = 0;

    explicit operator bool() const { return kind != None; }
};

// Unpacks every entry of the resource file open on `stream` (positioned at
// its start) into `outputDirectory`, printing one line per entry on standard
// output. Gives the reason when the run had to stop; the caller reports it
// with printStop and ends the program.
UnpackStop unpackResourceFile(std::FILE* stream, const std::string& outputDirectory);

// Reports a stop of the file `input` on standard error.
void printStop(const UnpackStop& stop, const std::string& input);

// The program's exit status after a stop.
constexpr int kStatusStopped = 2;

// unpackResourceFile on `stream`, which is then closed; a stop is reported
// under the name `input`. Gives 0, or kStatusStopped after a stop.
int unpackAndClose(std::FILE* stream, const std::string& input, const std::string& outputDirectory);
