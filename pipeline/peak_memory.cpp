/*
 * Asks the system for the process's peak memory and gives it in bytes.
 */
#include "pipeline/peak_memory.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <psapi.h> // after windows.h, which it needs
#else
#include <sys/resource.h>
#endif

namespace pipeline {

std::uint64_t peak_memory_bytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    // The K32 name is exported by kernel32, so psapi need not be linked.
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return counters.PeakWorkingSetSize;
    return 0;
#else
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0)
        return 0;
    // A reading of 2048 gives 2097152 bytes.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024; // Linux counts KiB
#endif
}

} // namespace pipeline
