#pragma once
// Processor time for the benchmarks. The engine is embedded, so the whole
// process's time counts every engine thread (the background garbage collector
// too); a busy machine stretches the wall clock, not these.
#include <ctime>

namespace benchclock {

// Seconds of processor time `clock` has counted so far.
inline double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

} // namespace benchclock
