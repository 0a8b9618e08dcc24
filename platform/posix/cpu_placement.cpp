/*
 * Reads which CPUs the calling thread may use and pins a given thread to one CPU through Linux
 * affinity masks; elsewhere the list is empty and pinning returns false.
 */
#include "platform/cpu_placement.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace platform {

std::vector<unsigned> cpusToRunOn() {
    std::vector<unsigned> cpus;
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
#endif
    return cpus;
}

bool keepThreadOnCpu(std::thread& thread, unsigned cpu) {
#if defined(__linux__)
    // The mask has CPU_SETSIZE bits, so a larger number has no bit to set.
    if (cpu >= CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return pthread_setaffinity_np(thread.native_handle(), sizeof one, &one) == 0;
#else
    (void)thread;
    (void)cpu;
    return false;
#endif
}

}  // namespace platform
