// `replace` as the library runs it: a container rebuilt with entries
// replaced, added or removed, the others copied as they stand (stored bytes
// and the table bytes no reader looks at), read back, then moved into
// place. Nothing is written unless something changed and every new file is
// right; a read-only container is left alone without `force`, and `backup`
// keeps the old content beside it. A replace through a volume index
// rebuilds only the resource files it lists that hold an entry it changes.
#pragma once

#include "rebuild_run.h"
#include "reporter.h"
#include "restool/editing.h"

// The status; what was written, and the folder's files not used, in `record`.
int replaceEntries(const restool::ReplaceOptions& options, Reporter& report, RunRecord& record);
