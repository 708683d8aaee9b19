// Side-by-side timing of our code ("ours") and a peer doing the same work: both sides run in
// the same benchmark iteration, their order alternating (ours first in even rounds, the peer
// first in odd ones), each timed on its own. The report is the median time of each side and
// their ratio, so a warm cache, a frequency step or a neighbour's load falls on both sides.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace ZylBench {

enum class Clock {
    Wall,      ///< steady clock
    ThreadCpu  ///< CPU time of the calling thread
};

inline double now(Clock clock)
{
    timespec ts{};
    clock_gettime(clock == Clock::Wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

/// The value below which `fraction` of the samples lie (nearest rank).
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t rank = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[rank];
}

struct Options {
    Clock clock = Clock::Wall;
    /// Calls of each side per sample (for work too short to time one call at a time).
    int batch = 1;
    /// Run untimed before every timed sample of either side.
    void (*between)() = nullptr;
    /// Prefix of the counters, so one benchmark may report several pairs.
    std::string label;
};

/// Collected samples of both sides, in seconds per call.
struct Samples {
    std::vector<double> ours;
    std::vector<double> peer;
};

template <class F>
double timeSide(F& work, const Options& options)
{
    if (options.between)
        options.between();
    const double start = now(options.clock);
    for (int i = 0; i < options.batch; ++i)
        work();
    return (now(options.clock) - start) / options.batch;
}

/// One round: both sides once, order given by the round's parity.
template <class Ours, class Peer>
void round(Samples& samples, size_t index, Ours& ours, Peer& peer, const Options& options)
{
    if (index % 2 == 0) {
        samples.ours.push_back(timeSide(ours, options));
        samples.peer.push_back(timeSide(peer, options));
    } else {
        samples.peer.push_back(timeSide(peer, options));
        samples.ours.push_back(timeSide(ours, options));
    }
}

/// Counters: "<label>ours_us" and "<label>peer_us" (medians, microseconds per call) and
/// "<label>ratio" = peer median / ours median (above 1: ours is faster).
inline void report(benchmark::State& state, const Samples& samples, const std::string& label = {})
{
    const double ours = median(samples.ours);
    const double peer = median(samples.peer);
    state.counters[label + "ours_us"] = ours * 1e6;
    state.counters[label + "peer_us"] = peer * 1e6;
    state.counters[label + "ratio"] = ours > 0.0 ? peer / ours : 0.0;
}

/// Every benchmark iteration is one round of both sides; reports as `report`.
template <class Ours, class Peer>
void interleave(benchmark::State& state, Ours&& ours, Peer&& peer, const Options& options = {})
{
    Samples samples;
    size_t index = 0;
    for (auto _ : state)
        round(samples, index++, ours, peer, options);
    report(state, samples, options.label);
}

} // namespace ZylBench
