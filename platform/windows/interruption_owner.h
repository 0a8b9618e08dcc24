// Between the Windows files of the layer: the live input mappings whose
// in-page errors stop the run (interruption.cpp owns the handlers), for
// the mapping in whole_file.cpp and the writes of atomic_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::windows {

// True once the handler of in-page errors is in place (installed on the
// first call); false when the system refused it, and then no input may be
// mapped.
bool inputFaultsHandled();

// Which file a mapping shows: its volume's serial number and its index
// there.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// Makes `[begin, begin + size)`, a view of `file`, a live input mapping,
// whose in-page errors stop the run; false when every place in the fixed
// table is taken (then it must not be used as one). forgetInputMapping
// ends it, and says whether the view was detached meanwhile (it is private
// memory then, to be released with VirtualFree).
bool rememberInputMapping(const void* begin, std::size_t size, FileIdentity file);
bool forgetInputMapping(const void* begin);

// A file with a view cannot be replaced or removed on Windows, where a
// POSIX mapping lets its name go. Every live input mapping of `file` is
// turned into private memory at the same address with the same bytes, so
// that the name is free; nothing that reads the input sees a difference.
void detachInputMappingsOf(FileIdentity file);

// True when some byte of `[begin, begin + size)` lies in a live input
// mapping.
bool inLiveInputMapping(const void* begin, std::size_t size);

// Calls the stop set with setUnreadableInputStop, which ends the process;
// returns only when there is none.
void stopOnUnreadableInput();

}  // namespace platform::windows
