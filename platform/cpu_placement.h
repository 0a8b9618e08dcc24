// Which CPUs the process may run on, and keeping a thread on one of them.
#pragma once

#include <thread>
#include <vector>

namespace platform {

// The CPUs the calling thread may run on (for the program's first thread,
// the process's own set, as taskset or a container's limits leave it), by
// the system's numbers, in order: empty where the system does not say.
std::vector<unsigned> cpusToRunOn();

// How many CPUs `cpus` (from cpusToRunOn) stand for: their count, or where
// the system does not say, the machine's (0 when unknown).
inline unsigned cpuCountOf(const std::vector<unsigned>& cpus) {
    return cpus.empty() ? std::thread::hardware_concurrency() : static_cast<unsigned>(cpus.size());
}

// How many CPUs the process may run on.
inline unsigned cpuCountToRunOn() { return cpuCountOf(cpusToRunOn()); }

// Keeps `thread` on the CPU numbered `cpu` from now on; false when the
// system would not (or does not place threads so).
bool keepThreadOnCpu(std::thread& thread, unsigned cpu);

}  // namespace platform
