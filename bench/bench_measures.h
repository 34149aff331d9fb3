#pragma once

// Small measures shared by the benchmarks that run whole scenarios rather than Google Benchmark loops.

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// The CPU time this process has used so far, in milliseconds (a server started by the benchmark runs
// in a process of its own and is not counted).
inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The middle value (the upper middle one for an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench
