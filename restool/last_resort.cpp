/*
 * Makes an uncaught exception end the process with one line on standard error and the Unusable
 * status, through a terminate handler that replaces the default abort.
 */
#include "last_resort.h"

#include <cstring>
#include <exception>
#include <new>

#include "messages.h"
#include "platform/interruption.h"
#include "safe_file_writer.h"

namespace {

// No allocation here: memory may be what ran out.
void say(const char* text) { platform::writeStandardErrorNow(text, std::strlen(text)); }

[[noreturn]] void endWithoutAbort() {
    removeTemporaryFileNow();
    const char* what = "unexpected stop";
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            // Rethrown only to learn its type: bad_alloc is caught first because it derives from
            // std::exception, and other types keep the default text.
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            what = "out of memory";
        } catch (const std::exception& exception) {
            what = exception.what();
        } catch (...) {
        }
    }
    say("restool: ");
    say(what);
    say("\n");
    platform::endProcessNow(static_cast<int>(ExitStatus::Unusable));
}

}  // namespace

void installLastResort() { std::set_terminate(endWithoutAbort); }
