// Broadcast throughput of the message service.
#include <benchmark/benchmark.h>

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;

namespace {

class CountingListener : public Base::MessageListener2 {
public:
    void onMessage(const std::string&, const Tools::ValueMap& values) override
    {
        benchmark::DoNotOptimize(values.size());
        ++mCount;
    }

private:
    long mCount = 0;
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

} // namespace

BENCHMARK_MAIN();
