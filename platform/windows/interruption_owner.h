// Between the Windows files of the layer: the live input mappings whose
// in-page errors stop the run (interruption.cpp owns the handlers), for
// the mapping in whole_file.cpp and the writes of atomic_file.cpp.
#pragma once

#include <cstddef>

namespace platform::windows {

// True once the handler of in-page errors is in place (installed on the
// first call); false when the system refused it, and then no input may be
// mapped.
bool inputFaultsHandled();

// Makes `[begin, begin + size)` a live input mapping, whose in-page errors
// stop the run; false when every place in the fixed table is taken (then
// it must not be used as one). forgetInputMapping ends it.
bool rememberInputMapping(const void* begin, std::size_t size);
void forgetInputMapping(const void* begin);

// True when some byte of `[begin, begin + size)` lies in a live input
// mapping.
bool inLiveInputMapping(const void* begin, std::size_t size);

// Calls the stop set with setUnreadableInputStop, which ends the process;
// returns only when there is none.
void stopOnUnreadableInput();

}  // namespace platform::windows
