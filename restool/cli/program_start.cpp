#include "program_start.h"

#include "byte_buffer.h"
#include "platform/memory_use.h"
#include "platform/program_start.h"
#include "printed_events.h"
#include "restool/events.h"
#include "safe_file_writer.h"
#include "standard_output.h"

void startProgram(int& argc, char**& argv) {
    platform::startProgram(argc, argv);
    guardStandardStreams();
    takeBrokenPipesAsWriteFailures();
    // Decoded entries of 2 MiB and more: faulted in and read back a large
    // page at a time.
    takeLargeBuffersFrom(platform::takeLargePageBuffer, platform::kLargePageSize);
}

int endEscapedRun(const char* what, bool outOfMemory) {
    removeTemporaryFileNow();
    printedEvents().message(restool::Severity::Unusable, {}, outOfMemory ? "out of memory" : what);
    return 2;
}
