// Unpacking of a resource file open on a stream into an output directory,
// with the program's progress lines (the layout is in resource_format.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Why a run had to stop. Per-entry problems never stop a run; a malformed
// container, missing memory or a failing input stream does.
struct UnpackStop {
    enum Kind {
        None,
        EntrySize,       // entrySize is not 30
        SizeOrder,       // unpackedSize < packedSize
        MissingBuffer,   // `buffer` could not be allocated
        TruncatedTable,  // the file ends inside entry number `entry` (counted from 1)
        TruncatedIndex,  // a volume index too short for the entries it lists
        ReadFailed,      // the input reported a read error (not end of file), `error` is its errno
        SeekFailed,      // a seek or tell on the input failed (a pipe cannot seek), errno in `error`
    };
    Kind kind = None;
    const char* buffer = nullptr;
    std::uint32_t entry = 0;
    int error = 0;

    explicit operator bool() const { return kind != None; }
};

// Unpacks every entry of the resource file open on `stream` (positioned at
// its start) into `outputDirectory`, printing one line per entry on standard
// output. Gives the reason when the run had to stop; the caller reports it
// with printStop and ends the program. The entries are found by seeking, so
// an input that cannot seek (a pipe) is refused before anything is read or
// created.
UnpackStop unpackResourceFile(std::FILE* stream, const std::string& outputDirectory);

// A stop of kind ReadFailed or SeekFailed carrying the current errno.
UnpackStop streamFailure(UnpackStop::Kind kind);

// Reports a stop of the file `input` on standard error.
void printStop(const UnpackStop& stop, const std::string& input);

// The program's exit status after a stop.
constexpr int kStatusStopped = 2;

// unpackResourceFile on `stream`, which is then closed; a stop is reported
// under the name `input`. Gives 0, or kStatusStopped after a stop.
int unpackAndClose(std::FILE* stream, const std::string& input, const std::string& outputDirectory);
