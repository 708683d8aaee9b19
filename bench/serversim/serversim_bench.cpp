// Updates per second of 10,000 synthetic objects costing 20 us each: the server's simulation
// threads (one per processor of the affinity mask; run under `taskset -c 0-3` for four) against
// one plain loop calling the same onUpdateServer on the same objects. Both measure the same
// work: busy updates of one component, counted as updates per second of wall time.
//
// Run: taskset -c 0-3 serversim_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and compare the medians of "updates/s". The second pair is the same at High priority, where a
// thread spends 0.7 x 0.25 of each cycle on the set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/ServerSimulationService.h"
#include "SyntheticComponent.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"

namespace {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

constexpr int Objects = 10000;

struct World {
    ZylEngine::Core* core = new ZylEngine::Core("ServerSimBench");
    World()
    {
        core->addService("LogService", new ZylEngine::Services::LogService());
        core->addService("MessageService", new ZylEngine::Services::MessageService());
        core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(*core, ZylEngine::Tools::ValueMap());
    }
    static std::vector<RefPointer<Serkala::SimulationObjectInstance>> objects(Serkala::SimulationPriority priority)
    {
        std::vector<RefPointer<Serkala::SimulationObjectInstance>> made;
        for (int i = 0; i < Objects; ++i) {
            RefPointer<Serkala::SimulationObjectInstance> object(new Serkala::SimulationObjectInstance());
            object->setInstanceID("o" + std::to_string(i));
            auto* component = new ServerHost::SyntheticComponent();
            component->setValue("priority", Variant(static_cast<int>(priority)));
            component->setValue("cost", Variant(20.0f));
            object->addComponent("synthetic", component);
            made.push_back(object);
        }
        return made;
    }
};

World& world()
{
    static World instance;
    return instance;
}

void plainLoop(benchmark::State& state, Serkala::SimulationPriority priority)
{
    world();
    auto objects = World::objects(priority);
    RefPointer<Serkala::ServerCallbackFunctions> callbacks(new Serkala::ServerCallbackFunctions(nullptr));
    long updates = 0;
    for (auto _ : state) {
        // One second of updates, the same window the threads are measured over.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        const auto start = std::chrono::steady_clock::now();
        long made = 0;
        while (std::chrono::steady_clock::now() < until)
            for (int i = 0; i < 100; ++i, ++made)
                objects[static_cast<size_t>(made % Objects)]->onUpdateServer(*callbacks);
        updates += made;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["updates/s"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
}

void simulationThreads(benchmark::State& state, Serkala::SimulationPriority priority)
{
    world();
    auto objects = World::objects(priority);
    RefPointer<Serkala::ServerSimulationService> service(new Serkala::ServerSimulationService());
    for (auto& object : objects)
        service->addSimulationObjectInstance(object->getInstanceID(), object.get(), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // every thread has taken its objects
    long updates = 0;
    for (auto _ : state) {
        for (int t = 0; t < service->getSimulationThreadCount(); ++t)
            service->getSimulationThreadAt(t).clearStatistics();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (int t = 0; t < service->getSimulationThreadCount(); ++t) {
            Serkala::SimulationThreadStatistics statistics;
            service->getSimulationThreadAt(t).getStatistics(statistics);
            updates += statistics.totalUpdates;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["updates/s"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kIsRate);
    state.counters["threads"] = service->getSimulationThreadCount();
}

} // namespace

BENCHMARK_CAPTURE(plainLoop, critical, Serkala::Critical)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(simulationThreads, critical, Serkala::Critical)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(plainLoop, high, Serkala::High)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(simulationThreads, high, Serkala::High)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
