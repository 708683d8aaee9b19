// The main thread's CPU time for work on the program's frames. Software OpenGL holds a whole frame
// at 100-360 ms, which would hide the work being measured; so the renderer's queued drawing is
// drained (glFinish, untimed) before each timed piece, and the piece is timed by the calling
// thread's CPU clock (support/Interleaved.h), not the wall clock.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/Interleaved.h"

namespace DemoBench {

class MainThreadClock {
public:
    /// Needs the program's OpenGL context (after the application is initialised).
    MainThreadClock() : mFinish(reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish")))
    {
        if (!mFinish || !SDL_GL_GetCurrentContext())
            throw std::runtime_error("no OpenGL context to drain (glFinish)");
    }

    /// Waits until the renderer has drawn everything queued so far.
    void finish() const { mFinish(); }

    /// Seconds of this thread's CPU spent in `work`, started with the renderer drained.
    template <class Work>
    double time(Work&& work) const
    {
        mFinish();
        const double start = ZylBench::now(ZylBench::Clock::ThreadCpu);
        work();
        return ZylBench::now(ZylBench::Clock::ThreadCpu) - start;
    }

private:
    void (*mFinish)();
};

/// Prints the per-round ratios (ours / peer of the same round): min, median and max.
inline void printRoundRatios(const ZylBench::Samples& samples)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(samples.ours.size(), samples.peer.size()); ++i)
        if (samples.peer[i] > 0.0)
            ratios.push_back(samples.ours[i] / samples.peer[i]);
    if (ratios.empty())
        return;
    std::printf("  per-round ratio min %.2fx  median %.2fx  max %.2fx (%zu rounds)\n",
                *std::min_element(ratios.begin(), ratios.end()), ZylBench::median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), ratios.size());
}

} // namespace DemoBench
