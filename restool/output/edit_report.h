// What `create` and `replace` tell once they have written: one line per
// file written, for people, or one JSON document for scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "restool/editing.h"

// Tells `file` written: "restool: wrote game.res: 12 entries, 3 replaced,
// 1 added, 34567 bytes" (the counts of changes that are not 0, the path
// escaped for display, and ", the old one kept as game.res~" after a
// backup), then a line for each entry changed, "restool: game.res:
// replaced 'A.TXT'" (replaced, then added, then removed). Message lines,
// on standard error like the others: standard output stays for --json.
// Nothing is allocated: the file is in place already, and memory that has
// run out must not make it look as if it were not.
void tellWritten(const restool::WrittenFile& file);

// {"written": [{"file", "format", "entries", "bytes", "replaced", "added",
// "removed"}], "unmatched": [{"file"}], "status"}, "backup": {"file"} in a
// written file's object when its old content was kept: each name an object
// {"name"} with "name_hex" beside it when it is not valid UTF-8 (as list's
// JSON), each path likewise with "file" and "file_hex".
nlohmann::json writeReportJson(const restool::EditOutcome& outcome, int status);

// The end of a create or a replace: the lines of what was written (unless
// `quiet`), or with `json` the document on standard output; the status.
int tellEdit(const restool::EditOutcome& outcome, bool quiet, bool json);
