// Writing the files that `create` and `replace` built, all of them or none:
// each safely (a temporary file beside it, read back, flushed, moved into
// place); the files of a volume set all prepared before the first is
// moved, and moved under a journal beside the index (set_journal.h), so
// that an interruption, a failure or the machine stopping leaves the old
// set or the new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "reporter.h"
#include "write_report.h"

struct PlannedFile {
    std::filesystem::path target;  // the file written (behind a link for a replace in place)
    bool overwrite = false;        // an existing file may be replaced
    std::vector<std::uint8_t> bytes;
    WrittenFile report;  // report.path names it in messages; report.bytes is set as it is written
};

// Writes `planned`; what was written, for the report. Before anything is
// written, the whole run is refused when two of the files are one (the
// same existing file, or the same name in any letter case in one
// directory: status 2), or a file exists that may not be replaced. Several
// files are a set whose index is `setIndex` (the last file when empty):
// an unfinished write of it that a stopped run left is first completed or
// taken back; then every file goes to its temporary, and only once all are
// there are they moved into place, interruptions held, the old files kept
// until the last is in place. When one cannot be moved, those moved before
// it are taken back: the old files are back as they were (the same files,
// with their times). Replaced files keep their mode, owner and group; one
// with other names (hard links) is replaced under this name only, with a
// note. What is written is given back for the caller to tell.
std::vector<WrittenFile> writePlannedFiles(std::vector<PlannedFile>& planned, Reporter& report,
                                           const std::string& setIndex = {});
