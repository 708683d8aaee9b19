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
// Every object counts the updates it was really given. After each second of the threads, and
// outside it, every object must have been updated (waited for against a deadline), and once the
// threads have stopped the updates their statistics counted over the service's life must be the
// objects' own count; the plain loop's calls must be its objects' count too. A difference stops
// the benchmark and the program exits with status 1.
//
// Run: serversim_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchCompare.h"
#include "../support/Check.h"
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

/// The synthetic component that also counts the updates it was given (the same on both sides).
class CountedComponent : public ServerHost::SyntheticComponent {
public:
    void onUpdateServer(Serkala::SimulationObjectInstance& instance, float seconds,
                        Serkala::ServerCallbackFunctions& callbacks) override
    {
        ServerHost::SyntheticComponent::onUpdateServer(instance, seconds, callbacks);
        updates.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<uint32_t> updates{0};
};

/// The objects and their counting components.
struct ObjectSet {
    std::vector<RefPointer<Serkala::SimulationObjectInstance>> objects;
    std::vector<CountedComponent*> counted;

    /// The updates all objects were given so far.
    long updates() const
    {
        long total = 0;
        for (const CountedComponent* component : counted)
            total += long(component->updates.load(std::memory_order_relaxed));
        return total;
    }
    /// The number of objects not updated at all so far.
    int neverUpdated() const
    {
        int none = 0;
        for (const CountedComponent* component : counted)
            none += component->updates.load(std::memory_order_relaxed) == 0 ? 1 : 0;
        return none;
    }
    void clearCounts()
    {
        for (CountedComponent* component : counted)
            component->updates.store(0, std::memory_order_relaxed);
    }
};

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
    static ObjectSet objects(Serkala::SimulationPriority priority)
    {
        ObjectSet made;
        for (int i = 0; i < Objects; ++i) {
            RefPointer<Serkala::SimulationObjectInstance> object(new Serkala::SimulationObjectInstance());
            // Appended rather than "o" + ...: g++ 12 at -O3 reports a false overlap for the latter.
            std::string id = "o";
            id += std::to_string(i);
            object->setInstanceID(id);
            auto* component = new CountedComponent();
            component->setValue("priority", Variant(static_cast<int>(priority)));
            component->setValue("cost", Variant(20.0f));
            object->addComponent("synthetic", component);
            made.objects.push_back(object);
            made.counted.push_back(component);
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

/// Updates per second of one plain loop over the objects for one second; `error` tells when the
/// objects were given another number of updates than the loop made.
double plainRate(ObjectSet& set, Serkala::ServerCallbackFunctions& callbacks, std::string& error)
{
    auto& objects = set.objects;
    set.clearCounts();
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::seconds(1);
    long made = 0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 100; ++i, ++made)
            objects[static_cast<size_t>(made % Objects)]->onUpdateServer(callbacks);
    const double rate = double(made) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (set.updates() != made)
        error = ZylBench::differs("updates the plain loop's objects were given against the calls it made", set.updates(),
                                  made);
    return rate;
}

struct ThreadFigures {
    double updatesPerSecond = 0.0;
    /// CPU seconds the process was given per second of wall time.
    double cpuPerSecond = 0.0;
    /// Cycles per second of one thread (a cycle lasts 1/30 s when nothing overruns).
    double cyclesPerSecond = 0.0;
    /// What went wrong (the figures are then no figures), or empty.
    std::string error;
};

/// The updates and cycles the service's threads have counted so far.
void countedSoFar(Serkala::ServerSimulationService& service, long& updates, long& cycles)
{
    updates = 0;
    cycles = 0;
    for (int t = 0; t < service.getSimulationThreadCount(); ++t) {
        Serkala::SimulationThreadStatistics statistics;
        service.getSimulationThreadAt(t).getStatistics(statistics);
        updates += statistics.totalUpdates;
        cycles += statistics.cycleCount;
    }
}

/// Updates per second of a new service's threads over the same objects for one second, the CPU
/// seconds the process was given and the cycles run meanwhile. Untimed after the second, every
/// object must have been updated, and the threads' count of their updates over the service's
/// life must be the objects' own. The threads are stopped before it returns.
ThreadFigures threadRate(ObjectSet& set)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto Patience = std::chrono::seconds(30);
    ThreadFigures figures;
    set.clearCounts();
    RefPointer<Serkala::ServerSimulationService> service(new Serkala::ServerSimulationService(simulationThreads()));
    for (auto& object : set.objects)
        service->addSimulationObjectInstance(object->getInstanceID(), object.get(), "");
    // Every thread has taken its objects once the counts add up.
    for (const auto deadline = Clock::now() + Patience;;) {
        uint32_t placed = 0;
        for (int t = 0; t < service->getSimulationThreadCount(); ++t) {
            Serkala::SimulationThreadStatistics statistics;
            service->getSimulationThreadAt(t).getStatistics(statistics);
            placed += statistics.totalObjects;
        }
        if (placed >= uint32_t(Objects))
            break;
        if (Clock::now() > deadline) {
            figures.error = ZylBench::differs("objects the simulation threads took", placed, Objects);
            service->shutdown(*world().core);
            return figures;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The counts at the start and the end of the second (the threads' statistics are read, not
    // cleared, so that their count over the service's life stays whole for the check).
    long updatesBefore = 0, cyclesBefore = 0;
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    countedSoFar(*service, updatesBefore, cyclesBefore);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long updatesAfter = 0, cyclesAfter = 0;
    countedSoFar(*service, updatesAfter, cyclesAfter);
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    figures.updatesPerSecond = double(updatesAfter - updatesBefore) / wall;
    figures.cpuPerSecond = cpu / wall;
    figures.cyclesPerSecond =
        double(cyclesAfter - cyclesBefore) / wall / double(std::max(1, service->getSimulationThreadCount()));

    // Every object is updated within a few cycles (a High one within a round of its set).
    for (const auto deadline = Clock::now() + Patience; set.neverUpdated() > 0 && Clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int neverUpdated = set.neverUpdated();
    service->shutdown(*world().core);
    long lifeUpdates = 0, lifeCycles = 0;
    countedSoFar(*service, lifeUpdates, lifeCycles);
    if (neverUpdated > 0)
        figures.error = std::to_string(neverUpdated) + " of " + std::to_string(Objects) +
                        " objects were never updated by the simulation threads";
    else if (lifeUpdates != set.updates())
        figures.error = ZylBench::differs("updates the simulation threads counted against those their objects were given",
                                          lifeUpdates, set.updates());
    return figures;
}

void threadsAgainstPlainLoop(benchmark::State& state, Serkala::SimulationPriority priority)
{
    world();
    auto objects = World::objects(priority);
    RefPointer<Serkala::ServerCallbackFunctions> callbacks(new Serkala::ServerCallbackFunctions(nullptr));
    std::vector<double> plain, threads, cpus, cycles;
    bool plainFirst = true;
    for (auto _ : state) {
        std::string error;
        const auto runPlain = [&] {
            std::string plainError;
            plain.push_back(plainRate(objects, *callbacks, plainError));
            if (error.empty())
                error = plainError;
        };
        const auto runThreads = [&] {
            const ThreadFigures figures = threadRate(objects);
            threads.push_back(figures.updatesPerSecond);
            cpus.push_back(figures.cpuPerSecond);
            cycles.push_back(figures.cyclesPerSecond);
            if (error.empty())
                error = figures.error;
        };
        if (plainFirst) {
            runPlain();
            runThreads();
        } else {
            runThreads();
            runPlain();
        }
        plainFirst = !plainFirst;
        if (!error.empty()) {
            ZylBench::fail(state, error);
            return;
        }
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

ZYL_BENCHMARK_MAIN();
