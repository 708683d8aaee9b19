// Broadcast costs of the message service: against a plain loop calling the same virtual on the
// same listeners (interleaved, support/Interleaved.h; "ratio" below 1 means the bus costs more
// than the loop: 1/ratio is the bus's cost as a multiple of the loop), by wildcard depth, and
// from 1 and 8 threads at once (items_per_second is the sum over the threads). Every listener
// counts what reached it (from several threads, each thread into a tally of its own), and a
// listener that missed a message stops the benchmark (support/Check.h).
#include <benchmark/benchmark.h>

#include "support/Check.h"

#include <vector>

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Variant.h"

using namespace ZylEngine;

namespace {

/// Counts the messages that reached it (one thread delivers, so the count is its own).
class TallyListener : public Base::MessageListener2 {
public:
    __attribute__((noinline)) void onMessage(const std::string&, const Tools::ValueMap& values) override
    {
        benchmark::DoNotOptimize(values.size());
        ++count;
    }
    int64_t count = 0;
};

/// "" when every listener has been reached `expected` times, else the first that was not.
std::string missedDeliveries(const std::vector<Tools::RefPointer<TallyListener>>& listeners, int64_t expected)
{
    for (size_t i = 0; i < listeners.size(); ++i)
        if (listeners[i]->count != expected)
            return "listener " + std::to_string(i + 1) + " of " + std::to_string(listeners.size()) + " received " +
                   std::to_string(listeners[i]->count) + " messages of " + std::to_string(expected);
    return {};
}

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
    std::vector<Tools::RefPointer<TallyListener>> listeners;
    for (int64_t i = 0; i < state.range(0); ++i) {
        listeners.emplace_back(new TallyListener);
        bus->addListener("Application.OnFrame", listeners.back().get());
    }
    const Tools::ValueMap values = frameValues();
    const std::string name = "Application.OnFrame";
    for (auto _ : state)
        bus->broadcastMessage(name, values);
    state.SetItemsProcessed(state.iterations());
    if (const std::string missed = missedDeliveries(listeners, state.iterations()); !missed.empty())
        ZylBench::fail(state, missed);
}
BENCHMARK(BM_BroadcastExactListeners)->Arg(1)->Arg(10)->Arg(100);

// The bus against a plain loop over the same listeners calling the same virtual.
void BM_BroadcastVersusPlainLoop(benchmark::State& state)
{
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    std::vector<Tools::RefPointer<TallyListener>> listeners;
    for (int64_t i = 0; i < state.range(0); ++i) {
        listeners.emplace_back(new TallyListener);
        bus->addListener("Application.OnFrame", listeners.back().get());
    }
    const Tools::ValueMap values = frameValues();
    const std::string name = "Application.OnFrame";
    ZylBench::Options options;
    options.batch = 1000;
    // The loop reaches every listener once a call; after each round, every listener has had as
    // many messages from the bus as from the loop.
    int64_t rounds = 0;
    const bool delivered = ZylBench::checkedInterleave(
        state, [&] { bus->broadcastMessage(name, values); },
        [&] {
            for (const auto& listener : listeners) {
                Base::MessageListener2* target = listener.get();
                benchmark::DoNotOptimize(target); // an indirect call, as the bus makes
                target->onMessage(name, values);
            }
        },
        [&] { return missedDeliveries(listeners, ++rounds * 2 * options.batch); }, options);
    if (delivered)
        state.counters["bus_cost_x"] = 1.0 / state.counters["ratio"];
}
BENCHMARK(BM_BroadcastVersusPlainLoop)->Arg(1)->Arg(10)->Arg(100);

// A message of the given depth with one wildcard listener at the root and at every prefix.
void BM_BroadcastWildcardDepth(benchmark::State& state)
{
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    std::vector<Tools::RefPointer<TallyListener>> listeners;
    listeners.emplace_back(new TallyListener);
    bus->addListener("*", listeners.back().get());
    std::string name;
    for (int64_t level = 1; level <= state.range(0); ++level) {
        name += (level > 1 ? ".Segment" : "Segment") + std::to_string(level);
        if (level < state.range(0)) {
            listeners.emplace_back(new TallyListener);
            bus->addListener(name + ".*", listeners.back().get());
        }
    }
    listeners.emplace_back(new TallyListener);
    bus->addListener(name, listeners.back().get());
    const Tools::ValueMap values = frameValues();
    for (auto _ : state)
        bus->broadcastMessage(name, values);
    state.SetItemsProcessed(state.iterations());
    if (const std::string missed = missedDeliveries(listeners, state.iterations()); !missed.empty())
        ZylBench::fail(state, missed);
}
BENCHMARK(BM_BroadcastWildcardDepth)->DenseRange(1, 4);

/// The messages each listener of a contended benchmark delivered on the calling thread, by the
/// listener's number; every benchmark thread points it at its own tally, so no two threads
/// write to one place.
thread_local int64_t* tDelivered = nullptr;

/// Counts what reached it into the delivering thread's tally.
class ThreadTallyListener : public Base::MessageListener2 {
public:
    explicit ThreadTallyListener(size_t number) : mNumber(number) {}
    __attribute__((noinline)) void onMessage(const std::string&, const Tools::ValueMap& values) override
    {
        benchmark::DoNotOptimize(values.size());
        ++tDelivered[mNumber];
    }

private:
    size_t mNumber;
};

constexpr size_t ContendedListeners = 10;

/// Runs a contended benchmark's loop on this thread, counting into this thread's own tally, and
/// fails the thread's benchmark unless each of the listeners got every message it sent.
template <class Send>
void contendedLoop(benchmark::State& state, Send&& send)
{
    int64_t delivered[ContendedListeners] = {};
    tDelivered = delivered;
    for (auto _ : state)
        send();
    tDelivered = nullptr;
    state.SetItemsProcessed(state.iterations());
    for (size_t i = 0; i < ContendedListeners; ++i)
        if (delivered[i] != int64_t(state.iterations())) {
            ZylBench::fail(state, "thread " + std::to_string(state.thread_index()) + ": listener " + std::to_string(i + 1) +
                                      " of " + std::to_string(ContendedListeners) + " received " +
                                      std::to_string(delivered[i]) + " of the thread's " +
                                      std::to_string(state.iterations()) + " messages");
            return;
        }
}

// Several threads broadcasting on one service contend for its lock.
void BM_BroadcastContended(benchmark::State& state)
{
    static Tools::RefPointer<Services::MessageService> bus;
    if (state.thread_index() == 0) {
        bus = new Services::MessageService;
        for (size_t i = 0; i < ContendedListeners; ++i)
            bus->addListener("Input.Devices.*", new ThreadTallyListener(i));
    }
    const Tools::ValueMap values = frameValues();
    const std::string name = "Input.Devices.Keyboard";
    contendedLoop(state, [&] { bus->broadcastMessage(name, values); });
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
        for (size_t i = 0; i < ContendedListeners; ++i)
            listeners.emplace_back(new ThreadTallyListener(i));
    const Tools::ValueMap values = frameValues();
    const std::string name = "Input.Devices.Keyboard";
    contendedLoop(state, [&] {
        for (const auto& listener : listeners) {
            Base::MessageListener2* target = listener.get();
            benchmark::DoNotOptimize(target);
            target->onMessage(name, values);
        }
    });
    if (state.thread_index() == 0)
        listeners.clear();
}
BENCHMARK(BM_PlainLoopContended)->Threads(1)->Threads(8)->UseRealTime();

} // namespace

ZYL_BENCHMARK_MAIN();
