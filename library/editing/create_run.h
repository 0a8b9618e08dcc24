// `create` as the library runs it: the new container (or the whole volume
// set of a folder) planned, built, read back and written, every message
// through the reporter.
#pragma once

#include "rebuild_run.h"
#include "reporter.h"
#include "restool/editing.h"

// The status; what was written, and the folder's files not used, in `record`.
int createContainer(const restool::CreateOptions& options, Reporter& report, RunRecord& record);
