// `list`: every container named, and after a volume index the files it
// lists, shown as a table or JSON; entries left out by name or by
// --exclude are not shown, and the header and totals count those shown.
// An entry whose table puts its data outside the file is shown and failed.
#include "commands.h"
#include "inventory_inspection.h"

int runList(const InventoryOptions& options) { return runInspection(options, false, "list"); }
