// A benchmark checks what it times: both sides' results are compared (the same value tree, the
// same count delivered, the same bytes, the same pixels, the same rows), and a difference stops
// the benchmark. Its row then reads "ERROR OCCURRED: '<what differed>'", the same line goes to
// the standard error, and the program, started by ZYL_BENCHMARK_MAIN, exits with status 1 after
// the remaining benchmarks have run. A figure of work that was not done is never reported as
// a result.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "BenchCompare.h"
#include "Interleaved.h"

namespace ZylBench {

/// Benchmarks of this program whose results failed a check (or that could not check their work).
inline std::atomic<int>& failedChecks()
{
    static std::atomic<int> count{0};
    return count;
}

/// Stops the benchmark with `what`. Call it on the benchmark's own thread and leave the
/// benchmark loop right after (`checkedInterleave` does both).
inline void fail(benchmark::State& state, const std::string& what)
{
    ++failedChecks();
    std::fprintf(stderr, "benchmark result check failed: %s\n", what.c_str());
    if (!state.error_occurred())
        state.SkipWithError(what.c_str());
}

/// Formats "<what>: ours <a>, peer <b>" for two values that can be printed.
template <class A, class B>
std::string differs(const std::string& what, const A& ours, const B& peer)
{
    std::ostringstream text;
    text << what << ": ours " << ours << ", peer " << peer;
    return text.str();
}

/// Formats "<what>: <got>, expected <expected>" for a result checked against what the work must give.
template <class A, class B>
std::string unexpected(const std::string& what, const A& got, const B& expected)
{
    std::ostringstream text;
    text << what << ": " << got << ", expected " << expected;
    return text.str();
}

/// True when `got == expected`; otherwise fails the benchmark with both values and returns false.
template <class A, class B>
bool expectValue(benchmark::State& state, const std::string& what, const A& got, const B& expected)
{
    if (got == expected)
        return true;
    fail(state, unexpected(what, got, expected));
    return false;
}

/// True when `ok`; otherwise fails the benchmark with `what` and returns false. For a benchmark
/// with one side, whose result is checked against what the work must give.
inline bool expect(benchmark::State& state, bool ok, const std::string& what)
{
    if (!ok)
        fail(state, what);
    return ok;
}

/// True when `ours == peer`; otherwise fails the benchmark with both values and returns false.
template <class A, class B>
bool expectEqual(benchmark::State& state, const std::string& what, const A& ours, const B& peer)
{
    if (ours == peer)
        return true;
    fail(state, differs(what, ours, peer));
    return false;
}

/// As `interleave` (support/Interleaved.h), and after every round, untimed, `check()` compares
/// what the two sides made in it: an empty string when they agree, else what differs, which
/// stops the benchmark. Returns false when a check failed.
template <class Ours, class Peer, class Check>
bool checkedInterleave(benchmark::State& state, Ours&& ours, Peer&& peer, Check&& check, const Options& options = {})
{
    Samples samples;
    size_t index = 0;
    for (auto _ : state) {
        round(samples, index++, ours, peer, options);
        const std::string difference = check();
        if (!difference.empty()) {
            fail(state, difference);
            return false;
        }
    }
    report(state, samples, options.label);
    return true;
}

/// As `compare` (support/BenchCompare.h: the same counters), and after every round, untimed,
/// `check()` holds what the two sides made: empty when both are right, else what is wrong,
/// which stops the benchmark. Returns false when a check failed.
template <class Check>
bool checkedCompare(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& plain,
                    Check&& check)
{
    return compareRounds(state, ours, plain, [&] {
        const std::string difference = check();
        if (difference.empty())
            return true;
        fail(state, difference);
        return false;
    });
}

/// Runs the benchmarks named on the command line; returns 1 when any of them failed a check (its
/// two sides' results differed, or its result was not what the work must give), so a script
/// running the program sees it.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (failedChecks() > 0) {
        std::fprintf(stderr, "%d benchmark(s) stopped: their results failed a check\n", failedChecks().load());
        return 1;
    }
    return 0;
}

} // namespace ZylBench

/// main() of a benchmark program whose benchmarks check their results (use instead of BENCHMARK_MAIN).
#define ZYL_BENCHMARK_MAIN()                                                                                           \
    int main(int argc, char** argv) { return ZylBench::runBenchmarks(argc, argv); }
