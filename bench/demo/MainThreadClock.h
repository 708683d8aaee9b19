// The main thread's time for work on the program's frames. Software OpenGL holds a whole frame
// at 100-360 ms, which would hide the work being measured; so the renderer's queued drawing is
// drained (glFinish, untimed) before each timed piece, and the piece is timed twice: by the
// calling thread's CPU clock (support/Interleaved.h), which shows the work, and by the wall
// clock, which also shows the main thread waiting (on a worker, a lock, the rasteriser, a
// sleep). A goal holds only when it holds on both.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "support/Interleaved.h"

namespace DemoBench {

/// One timed piece (or a sum of them): the main thread's CPU and wall-clock seconds.
struct MainThreadTime {
    double cpu = 0.0;
    double wall = 0.0;

    MainThreadTime& operator+=(const MainThreadTime& other)
    {
        cpu += other.cpu;
        wall += other.wall;
        return *this;
    }
    MainThreadTime operator/(double count) const { return {cpu / count, wall / count}; }
};

/// Both clocks' samples of one side.
struct MainThreadSamples {
    std::vector<double> cpu;
    std::vector<double> wall;

    void push_back(const MainThreadTime& time)
    {
        cpu.push_back(time.cpu);
        wall.push_back(time.wall);
    }
    size_t size() const { return cpu.size(); }
};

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

    /// This thread's CPU and wall-clock seconds spent in `work`, started with the renderer drained.
    template <class Work>
    MainThreadTime time(Work&& work) const
    {
        mFinish();
        const double wall = ZylBench::now(ZylBench::Clock::Wall);
        const double cpu = ZylBench::now(ZylBench::Clock::ThreadCpu);
        work();
        const double cpuEnd = ZylBench::now(ZylBench::Clock::ThreadCpu);
        return {cpuEnd - cpu, ZylBench::now(ZylBench::Clock::Wall) - wall};
    }

private:
    void (*mFinish)();
};

/// Prints the per-round ratios (ours / peer of the same round): min, median and max.
inline void printRoundRatios(const ZylBench::Samples& samples, const char* clock = nullptr)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(samples.ours.size(), samples.peer.size()); ++i)
        if (samples.peer[i] > 0.0)
            ratios.push_back(samples.ours[i] / samples.peer[i]);
    if (ratios.empty())
        return;
    std::printf("  per-round ratio%s%s min %.2fx  median %.2fx  max %.2fx (%zu rounds)\n", clock ? " " : "",
                clock ? clock : "", *std::min_element(ratios.begin(), ratios.end()), ZylBench::median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), ratios.size());
}

/// The ratio of the medians of two sides on one clock.
inline double medianRatio(const std::vector<double>& ours, const std::vector<double>& peer)
{
    const double below = ZylBench::median(peer);
    return below > 0.0 ? ZylBench::median(ours) / below : 0.0;
}

/// Prints a side's medians on both clocks (milliseconds) with min and max.
inline void printTimes(const char* name, const MainThreadSamples& samples)
{
    if (samples.cpu.empty())
        return;
    std::printf("  %-40s CPU median %8.3f ms (min %8.3f, max %8.3f)   wall median %8.3f ms (min %8.3f, max %8.3f)\n",
                name, ZylBench::median(samples.cpu) * 1e3,
                *std::min_element(samples.cpu.begin(), samples.cpu.end()) * 1e3,
                *std::max_element(samples.cpu.begin(), samples.cpu.end()) * 1e3, ZylBench::median(samples.wall) * 1e3,
                *std::min_element(samples.wall.begin(), samples.wall.end()) * 1e3,
                *std::max_element(samples.wall.begin(), samples.wall.end()) * 1e3);
}

/// Prints the ratio of medians of two sides on both clocks against a goal; true when both meet it.
inline bool judgeRatio(const char* what, const MainThreadSamples& ours, const MainThreadSamples& peer, double goal)
{
    const double cpu = medianRatio(ours.cpu, peer.cpu), wall = medianRatio(ours.wall, peer.wall);
    const bool met = cpu <= goal && wall <= goal;
    std::printf("  ratio of medians (%s): CPU %.2fx, wall %.2fx (goal <= %.2fx on both: %s)\n", what, cpu, wall, goal,
                met ? "met" : "missed");
    printRoundRatios({ours.cpu, peer.cpu}, "CPU ");
    printRoundRatios({ours.wall, peer.wall}, "wall");
    return met;
}

} // namespace DemoBench
