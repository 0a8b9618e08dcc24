// What `list` and `test` share: their options turned into the library's,
// the containers handed to the output as they are visited, and the end of
// a run that met an input shortened under it.
#pragma once

#include "commands.h"

// Visits options.files (decoding every entry shown when `decode`) and
// prints them as `command` ("list", "test"); the run's exit status.
int runInspection(const InventoryOptions& options, bool decode, const char* command);
