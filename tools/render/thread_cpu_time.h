// CPU time of the calling thread, so that a stage's cost does not count the time its thread
// waited for a core.
#pragma once

#include <ctime>

namespace qxrender {

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

} // namespace qxrender
