#include "program_start.h"

#include "printed_events.h"
#include "restool/container.h"
#include "restool/events.h"
#include "restool/program.h"

void startProgram(int& argc, char**& argv) {
    restool::startProgram(argc, argv);
    restool::takeBrokenPipesAsWriteFailures();
    // A mapped input shortened under the run ends it with its message, as
    // a container that cannot be read does.
    restool::endProcessOnUnreadableInput();
    // Decoded entries of 2 MiB and more: faulted in and read back a large
    // page at a time.
    restool::takeLargeBuffersFromLargePages();
}

int endEscapedRun(const char* what, bool outOfMemory) {
    restool::removeTemporaryFilesNow();
    printedEvents().message(restool::Severity::Unusable, {}, outOfMemory ? "out of memory" : what);
    return 2;
}
