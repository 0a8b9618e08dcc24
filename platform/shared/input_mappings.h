// The live input mappings (whole_file.h), whose faults stop the run: a
// fixed table that the handlers of faults (a POSIX SIGBUS handler, a
// Windows vectored exception handler) read with lock-free atomics only.
#pragma once

#include <cstddef>

#include "platform/file_identity.h"

namespace platform::shared {

// Makes `[begin, begin + size)`, a view of `file`, a live input mapping,
// whose faults stop the run; false when every place in the fixed table is
// taken (then it must not be used as one). forgetInputMapping ends it, and
// says whether the view was detached meanwhile (detachInputMappingsOf).
bool rememberInputMapping(const void* begin, std::size_t size, FileIdentity file = {});
bool forgetInputMapping(const void* begin);

// True when some byte of `[begin, begin + size)` lies in a live input
// mapping.
bool inLiveInputMapping(const void* begin, std::size_t size);

// `detach(begin, size)` on every live input mapping of `file` not yet
// detached, each then marked detached when it returns true.
void detachInputMappingsOf(FileIdentity file, bool (*detach)(void* begin, std::size_t size));

// Calls the stop set with setUnreadableInputStop, which ends the process;
// returns only when there is none.
void stopOnUnreadableInput();

}  // namespace platform::shared
