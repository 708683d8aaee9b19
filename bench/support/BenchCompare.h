#pragma once
// Times two forms of the same work in every benchmark iteration, their order alternating, and
// reports the medians and the ratio of the medians ("ratio": ours over the plain form).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace ZylBench {

inline double seconds(const std::function<void()>& work)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// Times ours and the plain form in every iteration, alternating which goes first.
inline void compare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& plain)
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
    }
    state.counters["ours_ms"] = median(a) * 1e3;
    state.counters["plain_ms"] = median(b) * 1e3;
    state.counters["ratio"] = median(a) / median(b);
}

} // namespace ZylBench
