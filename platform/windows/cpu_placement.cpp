#include "platform/cpu_placement.h"

namespace platform {

// Threads are not placed by hand here: the system gives each thread of a
// process an ideal processor of its own, in turn, and keeps it there when
// it can.
std::vector<unsigned> cpusToRunOn() { return {}; }

bool keepThreadOnCpu(std::thread&, unsigned) { return false; }

}  // namespace platform
