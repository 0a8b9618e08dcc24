// What the interruption handlers of both systems do alike, over the
// system's primitives (os.h); each system's own handlers are in
// posix/signals.cpp and windows/interruption.cpp.
#include "platform/interruption.h"

#include "platform/shared/os.h"
#include "platform/shared/temporary_registry.h"

namespace platform {

void removeTemporariesAtExit() { shared::removeKnownTemporaries(true); }

void removeTemporariesNow() { shared::removeKnownTemporaries(false); }

void writeStandardErrorNow(const char* text, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    while (size > 0) {
        const std::ptrdiff_t wrote = os::writeSome(os::standardError(), bytes, size);
        if (wrote <= 0) return;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

}  // namespace platform
