#pragma once
// Times two forms of the same work in every benchmark iteration, their order alternating, and
// reports the medians and the ratio of the medians ("ratio": ours over the plain form).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "Interleaved.h" // median

namespace ZylBench {

inline double seconds(const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The ratio ours over plain pair by pair (the i-th of each): its least, median and largest as
/// the counters ratio_min, ratio_median and ratio_max.
inline void ratioSpread(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& plain)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < plain.size(); ++i)
        ratios.push_back(plain[i] > 0.0 ? ours[i] / plain[i] : 0.0);
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.empty() ? 0.0 : ratios.front();
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_max"] = ratios.empty() ? 0.0 : ratios.back();
}

/// Times ours and the plain form in every iteration, alternating which goes first; after each
/// round, untimed, `afterRound()` may end the loop by returning false (the counters are then
/// left unset).
template <class AfterRound>
bool compareRounds(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& plain,
                   AfterRound&& afterRound)
{
    std::vector<double> a, b;
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            a.push_back(seconds(ours));
            b.push_back(seconds(plain));
        } else {
            b.push_back(seconds(plain));
            a.push_back(seconds(ours));
        }
        oursFirst = !oursFirst;
        if (!afterRound())
            return false;
    }
    state.counters["ours_ms"] = median(a) * 1e3;
    state.counters["plain_ms"] = median(b) * 1e3;
    state.counters["ratio"] = median(a) / median(b);
    return true;
}

/// Times ours and the plain form in every iteration, alternating which goes first.
inline void compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& plain)
{
    compareRounds(state, ours, plain, [] { return true; });
}

} // namespace ZylBench
