// `replace`: a container rebuilt with entries replaced, added or removed,
// the others copied as they stand, read back, then moved into place; through
// a volume index, the resource files it lists that hold an entry it changes.
#include "commands.h"
#include "output/edit_report.h"
#include "printed_events.h"
#include "restool/editing.h"

int runReplace(const ReplaceOptions& options) {
    restool::ReplaceOptions replace;
    replace.container = options.container;
    replace.replacements = options.replacements;
    replace.additions = options.additions;
    replace.removals = options.removals;
    replace.updates = options.updates;
    replace.fromDirectory = options.fromDirectory;
    replace.into = options.into;
    replace.format = options.format;
    replace.output = options.output;
    replace.storeOnly = options.storeOnly;
    replace.pack = options.pack;
    replace.force = options.force;
    replace.backup = options.backup;
    replace.backupSuffix = options.backupSuffix;
    replace.jobs = options.jobs;
    restool::Result<restool::EditOutcome> done = restool::replace(replace, printedEvents());
    if (!done) {
        printedEvents().message(restool::Severity::Unusable, {}, "out of memory");
        return 2;
    }
    return tellEdit(*done, options.quiet, options.json);
}
