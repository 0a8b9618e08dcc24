#include "last_resort.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "restool/program.h"

namespace {

// No allocation here: memory may be what ran out.
void say(const char* text) { restool::writeStandardErrorNow(text, std::strlen(text)); }

// True when the system gives no memory even for a small block: what made
// the runtime stop when it could not allocate the exception it was to
// throw (a std::bad_alloc among them, when its reserve for that was never
// made or is used up).
bool memoryRanOut() {
    void* const probe = std::malloc(64);
    if (probe == nullptr) return true;
    std::free(probe);
    return false;
}

// Never returns (endProcessNow).
void endWithoutAbort() {
    restool::removeTemporaryFilesNow();
    const char* what = "unexpected stop";
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            what = "out of memory";
        } catch (const std::exception& exception) {
            what = exception.what();
        } catch (...) {}
    } else if (memoryRanOut()) {
        what = "out of memory";
    }
    say("restool: ");
    say(what);
    say("\n");
    restool::endProcessNow(2);  // as a container that cannot be used
}

}  // namespace

void installLastResort() { std::set_terminate(endWithoutAbort); }
