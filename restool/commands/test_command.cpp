// `test`: what list shows, with every entry shown decoded in memory (on
// -j threads, reported in entry order) and its result; entries left out
// by name or by --exclude are neither shown nor decoded.
#include "commands.h"
#include "inventory_inspection.h"

int runTest(const InventoryOptions& options) { return runInspection(options, true, "test"); }
