// Particle steps per second through a graph (emitter -> sphere -> random velocity -> frame
// queue -> linear force -> friction -> age test, back to the queue) against a plain
// struct-of-arrays loop doing the same motion, force, friction, ageing and vertex fill.
// "GraphVsPlain" times both in one run, alternating which goes first, and reports the ratio of
// the medians (graph rate / plain rate). After every round, untimed, the graph must still hold
// every particle and have drawn six corners of each per step, as the plain loop writes them
// (support/Check.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../support/Check.h"

#include "ParticleBuilder.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylParticleSystem/Emitter.h"
#include "ZylParticleSystem/FlowNodes.h"
#include "ZylParticleSystem/ForceAffectors.h"
#include "ZylParticleSystem/Initializers.h"
#include "ZylParticleSystem/ParticleSystemInstance.h"
#include "ZylParticleSystem/Positioners.h"
#include "ZylParticleSystem/TestNodes.h"

using namespace ZylParticleSystem;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;

namespace {

constexpr float Step = 1.0f / 60.0f;

ParticleBuilder::BuildEnvironment& environment()
{
    static ParticleBuilder::BuildEnvironment instance(ZYL_TEST_SOURCE_DIR "/media", ZYL_TEST_BINARY_DIR "/generated-media");
    return instance;
}

using ParticleBuilder::add;
using ParticleBuilder::link;

/// The graph side: an instance holding `count` living particles.
struct GraphSide {
    explicit GraphSide(int count)
    {
        environment();
        auto* emitter = add<Emitter>(*system);
        emitter->setMaxParticleCount(count);
        emitter->setEmissionRate(float(count) / 0.05f); // every slot fills in the first step
        auto* sphere = add<SpherePositioner>(*system);
        auto* velocity = add<RandomVelocity>(*system);
        auto* queue = add<FrameQueue>(*system);
        auto* force = add<LinearForce>(*system);
        force->setForce(Vector3(0.0f, -9.8f, 0.0f));
        auto* friction = add<Friction>(*system);
        auto* age = add<AgeTest>(*system);
        age->setMaxAge(1.0e9f);
        auto* kill = add<KillParticle>(*system);
        link(*system, emitter, "out", sphere);
        link(*system, sphere, "out", velocity);
        link(*system, velocity, "out", queue);
        link(*system, queue, "out", force);
        link(*system, force, "out", friction);
        link(*system, friction, "out", age);
        link(*system, age, "pass", queue);
        link(*system, age, "fail", kill);
        system->validate();
        system->seed(1);
        system->start(instance.get());
        instance->update(0.05f);
        emitter->setEmissionRate(0.0f);
    }

    void step()
    {
        instance->update(Step);
        instance->render(environment().recording().renderer(), *camera);
    }

    RefPointer<ParticleSystem> system{new ParticleSystem()};
    RefPointer<ParticleSystemInstance> instance{new ParticleSystemInstance(system.get())};
    RefPointer<ZylGraphics::Camera> camera{new ZylGraphics::Camera()};
};

/// The floor: the same motion, force, friction, ageing and 6 x 52-byte vertices per particle.
struct PlainSide {
    explicit PlainSide(int count)
        : px(size_t(count)), py(size_t(count)), pz(size_t(count)), vx(size_t(count), 0.3f), vy(size_t(count), 0.2f),
          vz(size_t(count), -0.1f), age(size_t(count)), vertices(size_t(count) * 6 * 13)
    {
    }

    void step()
    {
        const float gravity = -9.8f * 0.2f * Step, friction = 0.2f;
        for (size_t i = 0; i < px.size(); ++i) {
            px[i] += vx[i] * Step;
            py[i] += vy[i] * Step;
            pz[i] += vz[i] * Step;
            age[i] += Step;
            vy[i] += gravity;
            vx[i] += (vx[i] * (1.0f - friction) - vx[i]) * Step;
            vy[i] += (vy[i] * (1.0f - friction) - vy[i]) * Step;
            vz[i] += (vz[i] * (1.0f - friction) - vz[i]) * Step;
        }
        static const float corners[6][4] = {{0, 0, -1, 1}, {0, 1, -1, -1}, {1, 1, 1, -1},
                                            {1, 0, 1, 1},  {0, 0, -1, 1},  {1, 1, 1, -1}};
        float* out = vertices.data();
        for (size_t i = 0; i < px.size(); ++i) {
            for (const auto& c : corners) {
                *out++ = px[i];
                *out++ = py[i];
                *out++ = pz[i];
                *out++ = 1.0f;
                *out++ = 1.0f;
                *out++ = 1.0f;
                *out++ = 1.0f;
                *out++ = c[0];
                *out++ = c[1];
                *out++ = c[2];
                *out++ = c[3];
                *out++ = 0.0f;
                *out++ = 1.0f;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }

    std::vector<float> px, py, pz, vx, vy, vz, age, vertices;
};

template <class Side>
void BM_Steps(benchmark::State& state)
{
    Side side(int(state.range(0)));
    for (auto _ : state)
        side.step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

double secondsOf(auto&& step, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_GraphVsPlain(benchmark::State& state)
{
    const int count = int(state.range(0));
    GraphSide graph(count);
    PlainSide plain(count);
    const int repeats = count >= 100000 ? 2 : 10;
    auto& renderer = environment().recording().renderer();
    renderer.clearCalls();
    // "" when the graph holds every particle and drew 6 corners of each in every step since the
    // renderer's log was emptied (what the plain loop writes), else what differs.
    const auto check = [&]() -> std::string {
        long corners = 0;
        for (const std::string& call : renderer.callsStartingWith("render(")) {
            // "render(vertexStart,vertexCount,indexStart,indexCount,subMaterial,indexed,primitive)"
            long start = 0, vertices = 0, indexStart = 0, indices = 0;
            if (std::sscanf(call.c_str(), "render(%ld,%ld,%ld,%ld", &start, &vertices, &indexStart, &indices) == 4)
                corners += call.find(",true,") != std::string::npos ? indices : vertices;
        }
        renderer.clearCalls();
        if (graph.instance->getActiveParticleCount() != count)
            return ZylBench::differs("living particles", graph.instance->getActiveParticleCount(), count);
        if (corners != long(repeats) * count * 6)
            return ZylBench::differs("corners drawn in a round", corners, long(repeats) * count * 6);
        return {};
    };
    std::vector<double> graphTimes, plainTimes;
    for (auto _ : state) {
        // Enough rounds that the medians hold on a shared machine.
        for (int round = 0; round < 31; ++round) {
            if (round % 2 == 0) {
                graphTimes.push_back(secondsOf([&] { graph.step(); }, repeats));
                plainTimes.push_back(secondsOf([&] { plain.step(); }, repeats));
            } else {
                plainTimes.push_back(secondsOf([&] { plain.step(); }, repeats));
                graphTimes.push_back(secondsOf([&] { graph.step(); }, repeats));
            }
            if (const std::string difference = check(); !difference.empty()) {
                ZylBench::fail(state, difference);
                return;
            }
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double g = median(graphTimes), p = median(plainTimes);
    state.counters["graph_steps_per_s"] = 1.0 / g;
    state.counters["plain_steps_per_s"] = 1.0 / p;
    state.counters["graph_rate_over_plain"] = p / g;
    state.counters["active"] = graph.instance->getActiveParticleCount();
}

} // namespace

BENCHMARK_TEMPLATE(BM_Steps, GraphSide)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Steps, PlainSide)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphVsPlain)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

ZYL_BENCHMARK_MAIN();
