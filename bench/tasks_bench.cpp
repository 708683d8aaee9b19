// Thread pool costs: the latency from queuing a task to its finish step on the main thread,
// and the throughput of many tiny tasks, both driven by the pool's frame step as the frame
// loop would.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZylEngine/Base/Task.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"

using namespace ZylEngine;

namespace {

class TinyTask : public Base::Task {
public:
    explicit TinyTask(std::atomic<int>& finished) : Task("tiny"), mFinished(finished) {}
    void run() override { benchmark::DoNotOptimize(mValue += 1); }
    void cleanup() override { mFinished.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>& mFinished;
    int mValue = 0;
};

void pumpUntil(Services::ThreadPool& pool, Core& core, const std::atomic<int>& finished, int target)
{
    while (finished.load(std::memory_order_relaxed) < target) {
        pool.onFrameStart(core, 0.0f);
        std::this_thread::yield();
    }
}

// Queue one task, then run frame steps until its finish step has run.
void BM_AddToCleanupRoundTrip(benchmark::State& state)
{
    Core core("TasksBench");
    Tools::RefPointer<Services::ThreadPool> pool(new Services::ThreadPool(static_cast<unsigned>(state.range(0))));
    std::atomic<int> finished{0};
    int target = 0;
    for (auto _ : state) {
        pool->addTask(new TinyTask(finished), Base::TaskPriorityAverage);
        pumpUntil(*pool, core, finished, ++target);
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
        std::atomic<int> finished{0};
        for (int i = 0; i < kTasks; ++i)
            pool->addTask(new TinyTask(finished), static_cast<Base::TaskPriority>(2 + i % 4));
        pumpUntil(*pool, core, finished, kTasks);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_TenThousandTinyTasks)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
