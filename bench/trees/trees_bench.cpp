// Tree generation time against branch count (one level, leaves off), leaf relaxation time
// against leaf count, bake time and baked-file load time.
// "PerBranchScaling" times one level of 100 and of 1,000 branches in one run, alternating
// which goes first, and reports the ratio of the median times per branch (1,000 / 100).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "TreeBuilder.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylTrees/Tree.h"
#include "ZylTrees/TreeGenerator.h"

using namespace ZylTrees;
using ZylEngine::Tools::RefPointer;

namespace {

TreeBuilder::BuildEnvironment& environment()
{
    static TreeBuilder::BuildEnvironment instance(ZYL_TEST_SOURCE_DIR "/media", ZYL_TEST_BINARY_DIR "/generated-media");
    return instance;
}

/// A trunk of `branches` branches at the plain defaults, nothing below them.
RefPointer<TreeGenerator> oneLevel(int branches)
{
    environment();
    RefPointer<TreeGenerator> generator(new TreeGenerator());
    generator->getTrunk()->count = branches;
    return generator;
}

double generateSeconds(TreeGenerator& generator)
{
    TreeMeshBuffer buffer;
    ZylEngine::Math::AABB bounds;
    const auto start = std::chrono::steady_clock::now();
    generator.generate(buffer, bounds, 0, 7);
    benchmark::DoNotOptimize(buffer.geometryBuffers.front().vertices.getSize());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Generate(benchmark::State& state)
{
    const int branches = int(state.range(0));
    RefPointer<TreeGenerator> generator = oneLevel(branches);
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = generateSeconds(*generator);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["branches"] = branches;
    state.counters["us_per_branch"] = total / double(state.iterations()) / double(branches) * 1e6;
}
BENCHMARK(Generate)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void PerBranchScaling(benchmark::State& state)
{
    RefPointer<TreeGenerator> hundred = oneLevel(100);
    RefPointer<TreeGenerator> thousand = oneLevel(1000);
    std::vector<double> small, large;
    bool smallFirst = true;
    for (auto _ : state) {
        if (smallFirst) {
            small.push_back(generateSeconds(*hundred) / 100.0);
            large.push_back(generateSeconds(*thousand) / 1000.0);
        } else {
            large.push_back(generateSeconds(*thousand) / 1000.0);
            small.push_back(generateSeconds(*hundred) / 100.0);
        }
        smallFirst = !smallFirst;
    }
    state.counters["per_branch_1000_over_100"] = median(large) / median(small);
}
BENCHMARK(PerBranchScaling)->Iterations(40)->Unit(benchmark::kMillisecond);

void RelaxLeaves(benchmark::State& state)
{
    environment();
    const int leaves = int(state.range(0));
    TreeBranchDefLeaves definition;
    definition.enabled = true;
    definition.density = leaves;
    ZylEngine::Math::RandomGenerator pointRandom(3);
    std::vector<ZylEngine::Math::Vector3> points;
    for (int i = 0; i < 64; ++i)
        points.emplace_back(pointRandom.randomFloatPlusMinus(40.0f), pointRandom.randomFloat() * 80.0f,
                            pointRandom.randomFloatPlusMinus(40.0f));
    for (auto _ : state) {
        TreeMeshBuffer buffer;
        LeafSpawnPointSet& set = buffer.getUniqueLeafSpawnPointSet(&definition);
        set.points = points;
        ZylEngine::Math::AABB bounds;
        ZylEngine::Math::RandomGenerator random(5);
        buffer.spawnLeaves(bounds, 0, 1.0f, random);
        benchmark::DoNotOptimize(buffer.leafGeometryBuffers.front().vertices.getSize());
    }
    state.counters["leaves"] = leaves;
}
BENCHMARK(RelaxLeaves)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void Bake(benchmark::State& state)
{
    environment();
    RefPointer<TreeGenerator> generator = TreeBuilder::sampleGenerator(false);
    for (auto _ : state) {
        RefPointer<Tree> tree(new Tree());
        tree->initialize(*generator, true, 7);
        benchmark::DoNotOptimize(tree->getBoundingBox());
    }
}
BENCHMARK(Bake)->Unit(benchmark::kMillisecond);

void LoadBaked(benchmark::State& state)
{
    environment();
    RefPointer<TreeGenerator> generator = TreeBuilder::sampleGenerator(false);
    RefPointer<Tree> tree(new Tree());
    tree->initialize(*generator, true, 7);
    RefPointer<ZylEngine::IO::MemoryStream> saved(new ZylEngine::IO::MemoryStream());
    tree->_saveStream(saved.get());
    for (auto _ : state) {
        RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream(saved->getData(), saved->getSize()));
        RefPointer<Tree> loaded(new Tree());
        loaded->_finalize(stream.get(), nullptr);
        benchmark::DoNotOptimize(loaded->getBoundingBox());
    }
    state.counters["file_bytes"] = double(saved->getSize());
}
BENCHMARK(LoadBaked)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
