#include "platform/program_start.h"

namespace platform {

// The arguments are bytes, which the programs take as UTF-8; the streams
// pass bytes as they are already.
void startProgram(int&, char**&) {}

}  // namespace platform
