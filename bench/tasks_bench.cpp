// Thread pool costs: the latency from queuing a task to the start of its work when the
// workers sit idle (tasks added at random moments, percentiles), the latency from queuing to
// its finish step on the main thread, and the throughput of many tiny tasks, driven by the
// pool's frame step as the frame loop would. Every task timed must have started, run its work
// once and finished within 30 s; otherwise the benchmark stops and the program exits with status 1.
#include <benchmark/benchmark.h>

#include "support/Check.h"

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"

using namespace ZylEngine;

namespace {

// Counts its finish step, and apart those whose work had not run exactly once by then (the
// check of the finish step runs on the main thread, after the work, as the pool orders them).
class TinyTask : public Base::Task {
public:
    TinyTask(std::atomic<int>& finished, std::atomic<int>& unrun) : Task("tiny"), mFinished(finished), mUnrun(unrun) {}
    void run() override { benchmark::DoNotOptimize(mValue += 1); }
    void cleanup() override
    {
        if (mValue != 1)
            mUnrun.fetch_add(1, std::memory_order_relaxed);
        mFinished.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<int>& mFinished;
    std::atomic<int>& mUnrun;
    int mValue = 0;
};

constexpr double kDeadlineSeconds = 30.0;

/// Runs frame steps until `target` tasks have finished; false when they have not within the
/// deadline (the clock is read once every 1,024 steps).
bool pumpUntil(Services::ThreadPool& pool, Core& core, const std::atomic<int>& finished, int target)
{
    const double deadline = ZylBench::now(ZylBench::Clock::Wall) + kDeadlineSeconds;
    for (unsigned step = 1; finished.load(std::memory_order_relaxed) < target; ++step) {
        pool.onFrameStart(core, 0.0f);
        std::this_thread::yield();
        if (step % 1024 == 0 && ZylBench::now(ZylBench::Clock::Wall) > deadline)
            return finished.load(std::memory_order_relaxed) >= target;
    }
    return true;
}

/// "" when `tasks` tasks finished and every one had run its work, else what did not.
std::string unfinished(int tasks, const std::atomic<int>& finished, const std::atomic<int>& unrun)
{
    if (finished.load() != tasks)
        return std::to_string(finished.load()) + " of " + std::to_string(tasks) + " tasks finished within " +
               std::to_string(int(kDeadlineSeconds)) + " s";
    if (unrun.load() != 0)
        return std::to_string(unrun.load()) + " of " + std::to_string(tasks) + " tasks finished without their work run once";
    return {};
}

// Records when its work starts.
class StampTask : public Base::Task {
public:
    explicit StampTask(std::atomic<double>& started) : Task("stamp"), mStarted(started) {}
    void run() override { mStarted.store(ZylBench::now(ZylBench::Clock::Wall), std::memory_order_release); }

private:
    std::atomic<double>& mStarted;
};

// One task at a time, queued at a random moment after the last one started (0 to 20 ms, so
// the workers are idle and at any point of their wait); reports the add-to-start latency's
// 50th, 90th and 99th percentiles in milliseconds.
void BM_AddToStartWhileIdle(benchmark::State& state)
{
    Core core("TasksBench");
    Tools::RefPointer<Services::ThreadPool> pool(new Services::ThreadPool(static_cast<unsigned>(state.range(0))));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 20000);
    std::vector<double> latencies;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        state.ResumeTiming();
        std::atomic<double> started{0.0};
        const double added = ZylBench::now(ZylBench::Clock::Wall);
        pool->addTask(new StampTask(started), Base::TaskPriorityAverage);
        while (started.load(std::memory_order_acquire) == 0.0 &&
               ZylBench::now(ZylBench::Clock::Wall) < added + kDeadlineSeconds)
            std::this_thread::yield();
        if (started.load() == 0.0) {
            ZylBench::fail(state, "a task did not start within " + std::to_string(int(kDeadlineSeconds)) + " s");
            return;
        }
        latencies.push_back(started.load() - added);
        pool->onFrameStart(core, 0.0f); // finish steps, as the frame loop would
    }
    state.counters["p50_ms"] = ZylBench::percentile(latencies, 0.50) * 1e3;
    state.counters["p90_ms"] = ZylBench::percentile(latencies, 0.90) * 1e3;
    state.counters["p99_ms"] = ZylBench::percentile(latencies, 0.99) * 1e3;
}
BENCHMARK(BM_AddToStartWhileIdle)->Arg(1)->Arg(4)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

// Queue one task, then run frame steps until its finish step has run.
void BM_AddToCleanupRoundTrip(benchmark::State& state)
{
    Core core("TasksBench");
    Tools::RefPointer<Services::ThreadPool> pool(new Services::ThreadPool(static_cast<unsigned>(state.range(0))));
    std::atomic<int> finished{0}, unrun{0};
    int target = 0;
    for (auto _ : state) {
        pool->addTask(new TinyTask(finished, unrun), Base::TaskPriorityAverage);
        if (!pumpUntil(*pool, core, finished, ++target) || unrun.load() != 0) {
            ZylBench::fail(state, unfinished(target, finished, unrun));
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddToCleanupRoundTrip)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// Queue 10,000 tiny tasks at once and wait for all their finish steps.
void BM_TenThousandTinyTasks(benchmark::State& state)
{
    Core core("TasksBench");
    Tools::RefPointer<Services::ThreadPool> pool(new Services::ThreadPool(static_cast<unsigned>(state.range(0))));
    constexpr int kTasks = 10000;
    for (auto _ : state) {
        std::atomic<int> finished{0}, unrun{0};
        for (int i = 0; i < kTasks; ++i)
            pool->addTask(new TinyTask(finished, unrun), static_cast<Base::TaskPriority>(2 + i % 4));
        pumpUntil(*pool, core, finished, kTasks);
        if (const std::string missing = unfinished(kTasks, finished, unrun); !missing.empty()) {
            ZylBench::fail(state, missing);
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_TenThousandTinyTasks)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
