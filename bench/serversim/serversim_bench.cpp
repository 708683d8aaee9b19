// Updates per second of 10,000 synthetic objects costing 20 us of CPU work each: the server's
// four simulation threads (fewer on a machine with fewer processors; none is pinned) against one
// plain loop calling the same onUpdateServer on the same objects. Both measure the same work: a
// fixed amount of arithmetic per update of one component (not a spin until a wall-clock time,
// which a preempted thread ends with less work done), counted as updates per second of wall time.
//
// Each iteration runs one second of each side, in alternating order, and never both at once:
// the threads of a service made for the iteration are stopped before the plain loop runs. The
// figure is the ratio of the median rates. The second pair is the same at High priority, where
// a thread spends 0.7 x 0.25 of each cycle on the set. CPU seconds the threads were given are
// reported beside, so a loaded machine shows as lost CPU rather than as slow code.
//
// Run: serversim_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "../support/BenchCompare.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/ServerSimulationService.h"
#include "SyntheticComponent.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"

namespace {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

constexpr int Objects = 10000;

/// Four simulation threads, or one per processor the process may run on when there are fewer.
int simulationThreads()
{
    return std::min(4, ZylEngine::Services::ThreadPool::getCPUCount());
}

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
            // Appended rather than "o" + ...: g++ 12 at -O3 reports a false overlap for the latter.
            std::string id = "o";
            id += std::to_string(i);
            object->setInstanceID(id);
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

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// Updates per second of one plain loop over the objects for one second.
double plainRate(std::vector<RefPointer<Serkala::SimulationObjectInstance>>& objects,
                 Serkala::ServerCallbackFunctions& callbacks)
{
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(1);
    long made = 0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 100; ++i, ++made)
            objects[static_cast<size_t>(made % Objects)]->onUpdateServer(callbacks);
    return double(made) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct ThreadFigures {
    double updatesPerSecond = 0.0;
    /// CPU seconds the process was given per second of wall time.
    double cpuPerSecond = 0.0;
    /// Cycles per second of one thread (a cycle lasts 1/30 s when nothing overruns).
    double cyclesPerSecond = 0.0;
};

/// Updates per second of a new service's threads over the same objects for one second, the CPU
/// seconds the process was given and the cycles run meanwhile. The threads are stopped before
/// it returns.
ThreadFigures threadRate(std::vector<RefPointer<Serkala::SimulationObjectInstance>>& objects)
{
    RefPointer<Serkala::ServerSimulationService> service(new Serkala::ServerSimulationService(simulationThreads()));
    for (auto& object : objects)
        service->addSimulationObjectInstance(object->getInstanceID(), object.get(), "");
    // Every thread has taken its objects once the counts add up.
    for (;;) {
        uint32_t placed = 0;
        for (int t = 0; t < service->getSimulationThreadCount(); ++t) {
            Serkala::SimulationThreadStatistics statistics;
            service->getSimulationThreadAt(t).getStatistics(statistics);
            placed += statistics.totalObjects;
        }
        if (placed >= uint32_t(Objects))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int t = 0; t < service->getSimulationThreadCount(); ++t)
        service->getSimulationThreadAt(t).clearStatistics();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long updates = 0;
    long cycles = 0;
    for (int t = 0; t < service->getSimulationThreadCount(); ++t) {
        Serkala::SimulationThreadStatistics statistics;
        service->getSimulationThreadAt(t).getStatistics(statistics);
        updates += statistics.totalUpdates;
        cycles += statistics.cycleCount;
    }
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    service->shutdown(*world().core);
    return {double(updates) / wall, cpu / wall,
            double(cycles) / wall / double(std::max(1, service->getSimulationThreadCount()))};
}

void threadsAgainstPlainLoop(benchmark::State& state, Serkala::SimulationPriority priority)
{
    world();
    auto objects = World::objects(priority);
    RefPointer<Serkala::ServerCallbackFunctions> callbacks(new Serkala::ServerCallbackFunctions(nullptr));
    std::vector<double> plain, threads, cpus, cycles;
    bool plainFirst = true;
    for (auto _ : state) {
        const auto runPlain = [&] { plain.push_back(plainRate(objects, *callbacks)); };
        const auto runThreads = [&] {
            const ThreadFigures figures = threadRate(objects);
            threads.push_back(figures.updatesPerSecond);
            cpus.push_back(figures.cpuPerSecond);
            cycles.push_back(figures.cyclesPerSecond);
        };
        if (plainFirst) {
            runPlain();
            runThreads();
        } else {
            runThreads();
            runPlain();
        }
        plainFirst = !plainFirst;
    }
    state.counters["plain_updates/s"] = ZylBench::median(plain);
    state.counters["threads_updates/s"] = ZylBench::median(threads);
    state.counters["ratio_threads_over_plain"] = ZylBench::median(threads) / ZylBench::median(plain);
    ZylBench::ratioSpread(state, threads, plain);
    state.counters["threads_cpu_per_wall_s"] = ZylBench::median(cpus);
    state.counters["cycles/s_per_thread"] = ZylBench::median(cycles);
    state.counters["threads"] = simulationThreads();
}

} // namespace

BENCHMARK_CAPTURE(threadsAgainstPlainLoop, critical, Serkala::Critical)->Iterations(7)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(threadsAgainstPlainLoop, high, Serkala::High)->Iterations(7)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
