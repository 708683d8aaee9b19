// Broadcast costs of the message service: against a plain loop calling the same virtual on the
// same listeners (interleaved, support/Interleaved.h; "ratio" below 1 means the bus costs more
// than the loop: 1/ratio is the bus's cost as a multiple of the loop), by wildcard depth, and
// from 1 and 8 threads at once (items_per_second is the sum over the threads).
#include <benchmark/benchmark.h>

#include "support/Interleaved.h"

#include <vector>

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;

namespace {

class CountingListener : public Base::MessageListener2 {
public:
    // Writes nothing shared, so threads delivering to it at once do not fight over a line.
    // Never inlined into the plain loop, so both sides pay a real call per listener.
    __attribute__((noinline)) void onMessage(const std::string&, const Tools::ValueMap& values) override
    {
        benchmark::DoNotOptimize(values.size());
    }
};

Tools::ValueMap frameValues()
{
    Tools::ValueMap values;
    values["delta"] = Tools::Variant(0.016);
    return values;
}

// N listeners on the exact name of the message.
void BM_BroadcastExactListeners(benchmark::State& state)
{
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    for (int64_t i = 0; i < state.range(0); ++i)
        bus->addListener("Application.OnFrame", new CountingListener);
    const Tools::ValueMap values = frameValues();
    const std::string name = "Application.OnFrame";
    for (auto _ : state)
        bus->broadcastMessage(name, values);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BroadcastExactListeners)->Arg(1)->Arg(10)->Arg(100);

// The bus against a plain loop over the same listeners calling the same virtual.
void BM_BroadcastVersusPlainLoop(benchmark::State& state)
{
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    std::vector<Tools::RefPointer<Base::MessageListener2>> listeners;
    for (int64_t i = 0; i < state.range(0); ++i) {
        listeners.emplace_back(new CountingListener);
        bus->addListener("Application.OnFrame", listeners.back().get());
    }
    const Tools::ValueMap values = frameValues();
    const std::string name = "Application.OnFrame";
    ZylBench::Options options;
    options.batch = 1000;
    ZylBench::interleave(
        state, [&] { bus->broadcastMessage(name, values); },
        [&] {
            for (const auto& listener : listeners) {
                Base::MessageListener2* target = listener.get();
                benchmark::DoNotOptimize(target); // an indirect call, as the bus makes
                target->onMessage(name, values);
            }
        },
        options);
    state.counters["bus_cost_x"] = 1.0 / state.counters["ratio"];
}
BENCHMARK(BM_BroadcastVersusPlainLoop)->Arg(1)->Arg(10)->Arg(100);

// A message of the given depth with one wildcard listener at the root and at every prefix.
void BM_BroadcastWildcardDepth(benchmark::State& state)
{
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    bus->addListener("*", new CountingListener);
    std::string name;
    for (int64_t level = 1; level <= state.range(0); ++level) {
        name += (level > 1 ? ".Segment" : "Segment") + std::to_string(level);
        if (level < state.range(0))
            bus->addListener(name + ".*", new CountingListener);
    }
    bus->addListener(name, new CountingListener);
    const Tools::ValueMap values = frameValues();
    for (auto _ : state)
        bus->broadcastMessage(name, values);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BroadcastWildcardDepth)->DenseRange(1, 4);

// Several threads broadcasting on one service contend for its lock.
void BM_BroadcastContended(benchmark::State& state)
{
    static Tools::RefPointer<Services::MessageService> bus;
    if (state.thread_index() == 0) {
        bus = new Services::MessageService;
        for (int i = 0; i < 10; ++i)
            bus->addListener("Input.Devices.*", new CountingListener);
    }
    const Tools::ValueMap values = frameValues();
    const std::string name = "Input.Devices.Keyboard";
    for (auto _ : state)
        bus->broadcastMessage(name, values);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        bus.release();
}
BENCHMARK(BM_BroadcastContended)->Threads(1)->Threads(8)->UseRealTime();

// The machine's own scaling for the same delivery: each thread calls the same listeners in a
// plain loop, no bus.
void BM_PlainLoopContended(benchmark::State& state)
{
    static std::vector<Tools::RefPointer<Base::MessageListener2>> listeners;
    if (state.thread_index() == 0)
        for (int i = 0; i < 10; ++i)
            listeners.emplace_back(new CountingListener);
    const Tools::ValueMap values = frameValues();
    const std::string name = "Input.Devices.Keyboard";
    for (auto _ : state)
        for (const auto& listener : listeners) {
            Base::MessageListener2* target = listener.get();
            benchmark::DoNotOptimize(target);
            target->onMessage(name, values);
        }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
        listeners.clear();
}
BENCHMARK(BM_PlainLoopContended)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
