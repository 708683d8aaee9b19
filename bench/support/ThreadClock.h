// The calling thread's CPU time, for benchmarks that time their work by it without the
// side-by-side helpers (support/Interleaved.h offers the same clock through ZylBench::now).
#pragma once

#include <ctime>

namespace ZylBench {

/// Seconds of CPU the calling thread has used.
inline double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace ZylBench
