// Between the Windows files of the layer: the handler of in-page errors
// (interruption.cpp owns the handlers) that the input mappings of
// whole_file.cpp need, and their detaching from a file to be replaced.
#pragma once

#include "platform/file_identity.h"

namespace platform::windows {

// True once the handler of in-page errors is in place (installed on the
// first call); false when the system refused it, and then no input may be
// mapped.
bool inputFaultsHandled();

// A file with a view cannot be replaced or removed on Windows, where a
// POSIX mapping lets its name go. Every live input mapping of `file` is
// turned into private memory at the same address with the same bytes, so
// that the name is free; nothing that reads the input sees a difference.
// Such a mapping, once forgotten (shared/input_mappings.h says it was
// detached), is released with VirtualFree.
void detachInputMappingsOf(FileIdentity file);

}  // namespace platform::windows
