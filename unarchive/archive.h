// Reading an archive's directory from a stream into a chain of entries, and
// extracting every entry into the working directory (the layout is in
// archive_format.h).
//
// Neither function prints an error or ends the process: each gives the
// reason it stopped, and the caller reports it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// One directory record. Each entry owns the entries behind it, so the holder
// of the first entry owns the whole directory.
struct ArchiveEntry {
    char name[14] = {};  // the 13 name bytes and a terminating NUL
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    bool compressed = false;
    std::unique_ptr<ArchiveEntry> next;

    ArchiveEntry() = default;
    ArchiveEntry(const ArchiveEntry&) = delete;
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;
    // Releases the entries behind this one in a loop: a chain of up to 65535
    // entries would otherwise be released by as many nested destructor calls.
    ~ArchiveEntry();
};

// Why reading or extracting stopped.
enum class ArchiveFailure {
    None,
    UnexpectedEof,     // directory, or an entry's stored block, cut short; also a failed seek,
                       // a read error, and a compressed block that ends before its N bytes exist
    CannotCreateFile,  // an output file cannot be created, or the name is no plain file name
    CannotWrite,       // writing, flushing or closing an output file failed
    OutOfMemory,       // an entry or a buffer could not be allocated
};

struct ArchiveIndex {
    std::unique_ptr<ArchiveEntry> first;  // the entries read so far, in directory order
    ArchiveFailure failure = ArchiveFailure::None;
};

// Reads the directory of the archive open on `archive`, positioned at its
// start. The numbers of a record follow the readers' end-of-file rule (a
// missing byte reads as all ones); only a short name read or a read error
// (not end of file) fails, and the entries read before it are still handed
// over: a record not read whole is never among them.
ArchiveIndex readArchiveIndex(std::FILE* archive);

// Extracts every entry of `chain` in order into a file of the entry's name in
// the current working directory, printing "Extracting \"<name>\"" on standard
// output before each. Stops at the first failure, with the output file it
// opened already closed; files written before it stay. A compressed block
// that ends early still has its decoded bytes written before the stop.
ArchiveFailure extractEntries(std::FILE* archive, const ArchiveEntry* chain);
