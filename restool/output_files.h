// Writing the files that `create` and `replace` built, all of them or none:
// each safely (a temporary file beside it, read back, flushed, moved into
// place), and when one cannot be written, those written before it in the
// same run are taken back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "messages.h"
#include "write_report.h"

struct PlannedFile {
    std::filesystem::path target;  // the file written (behind a link for a replace in place)
    bool overwrite = false;        // an existing file may be replaced
    std::vector<std::uint8_t> bytes;
    WrittenFile report;  // report.path names it in messages; report.bytes is set as it is written
};

// Writes `planned` in order; what was written, for the report. A file that
// exists and may not be replaced refuses the whole run before anything is
// written. When a write fails, the files written before it are taken back:
// a new one is removed, a replaced one gets its old bytes again (its
// modification time is that of the restore). Replaced files keep their
// mode, owner and group; one with other names (hard links) is replaced
// under this name only, with a note. With `tellEach`, once every file is
// in place, its line (writtenLine) is told; the lines are made before the
// first file is written, so that memory running out cannot fail a run
// whose files are in place.
std::vector<WrittenFile> writePlannedFiles(std::vector<PlannedFile>& planned, bool tellEach, Reporter& report);
