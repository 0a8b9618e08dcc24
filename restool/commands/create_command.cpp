// `create`: a new container built from files (or a whole volume set from
// folders), read back, then moved into place, the folders it lies in made
// when missing. Nothing is written unless every new file is right.
#include "commands.h"
#include "output/edit_report.h"
#include "printed_events.h"
#include "restool/editing.h"

int runCreate(const CreateOptions& options) {
    restool::CreateOptions create;
    create.output = options.output;
    create.files = options.files;
    create.fromDirectory = options.fromDirectory;
    create.like = options.like;
    create.format = options.format;
    create.storeOnly = options.storeOnly;
    create.entrySize = options.entrySize;
    create.force = options.force;
    create.jobs = options.jobs;
    restool::Result<restool::EditOutcome> done = restool::create(create, printedEvents());
    if (!done) {
        printedEvents().message(restool::Severity::Unusable, {}, "out of memory");
        return 2;
    }
    return tellEdit(*done, options.quiet, options.json);
}
