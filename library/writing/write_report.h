// What `create` and `replace` tell once they have written: one line per
// file written, for people, or one JSON document for scripts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "container.h"

// One file in place: its path, what it holds, and what changed in it (the
// entries' names as the file holds them).
struct WrittenFile {
    std::string path;
    ContainerFormat format = ContainerFormat::Resource;
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> replaced;
    std::vector<std::string> added;
    std::vector<std::string> removed;
    std::string backup;  // where the old content was kept, when it was
};

// "restool: wrote game.res: 12 entries, 3 replaced, 1 added, 34567
// bytes\n": the counts of changes that are not 0, the path escaped for
// display, and ", the old one kept as game.res~" after a backup; then a
// line for each entry changed, "restool: game.res: replaced 'A.TXT'"
// (replaced, then added, then removed). Message lines, on standard error
// like the others: standard output stays for --json.
std::string writtenLine(const WrittenFile& file);

// {"written": [{"file", "format", "entries", "bytes", "replaced", "added",
// "removed"}], "unmatched": [{"file"}], "status"}, "backup": {"file"} in a
// written file's object when its old content was kept: each name an object
// {"name"} with "name_hex" beside it when it is not valid UTF-8 (as list's
// JSON), each path likewise with "file" and "file_hex".
nlohmann::json writeReportJson(const std::vector<WrittenFile>& written, const std::vector<std::string>& unmatched,
                               int status);
