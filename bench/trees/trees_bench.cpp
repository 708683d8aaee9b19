// Tree generation time against branch count (one level, leaves off), leaf relaxation time
// against leaf count, bake time and baked-file load time.
// "PerBranchScaling" times one level of 100 and of 1,000 branches in one run, alternating
// which goes first, and reports the ratio of the median times per branch (1,000 / 100).
// Every timed generation, relaxation and bake must give what an untimed one gave, and a loaded
// tree must save as the file it came from. The untimed generation of n branches must make n times
// the vertices and indices one branch makes on its own, and a relaxation of n leaves n quads (four
// vertices and six indices each). Otherwise the benchmark stops and the program exits with
// status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../support/Check.h"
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

/// The bytes of every vertex and index a generation made, its branches' and its leaves'.
std::string meshBytes(const TreeMeshBuffer& buffer)
{
    std::string bytes;
    const auto append = [&](const ZylEngine::IO::MemoryStream& stream) {
        bytes.append(stream.getData(), size_t(stream.getSize()));
    };
    for (const auto& geometry : buffer.geometryBuffers) {
        append(geometry.vertices);
        append(geometry.indices);
    }
    for (const auto& leaves : buffer.leafGeometryBuffers) {
        append(leaves.vertices);
        append(leaves.indices);
    }
    return bytes;
}

/// The bytes a tree saves.
std::string savedBytes(Tree& tree)
{
    RefPointer<ZylEngine::IO::MemoryStream> saved(new ZylEngine::IO::MemoryStream());
    tree._saveStream(saved.get());
    return std::string(saved->getData(), size_t(saved->getSize()));
}

/// Generates into `buffer` (left empty by the caller) and returns the seconds it took.
double generateSeconds(TreeGenerator& generator, TreeMeshBuffer& buffer)
{
    ZylEngine::Math::AABB bounds;
    const auto start = std::chrono::steady_clock::now();
    generator.generate(buffer, bounds, 0, 7);
    benchmark::DoNotOptimize(buffer.geometryBuffers.empty() ? 0L : buffer.geometryBuffers.front().vertices.getSize());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The branch vertices and indices of a generation, over all its buffers.
struct BranchCounts {
    long vertices = 0;
    long indices = 0;
};

BranchCounts branchCounts(TreeMeshBuffer& buffer)
{
    BranchCounts counts;
    for (TreeGeometryBuffer& geometry : buffer.geometryBuffers) {
        counts.vertices += geometry.getVertexCount();
        counts.indices += long(geometry.indices.getSize() / 2);
    }
    return counts;
}

/// A generation's mesh, made untimed: what every timed generation must give. Fails the benchmark
/// unless it made `branches` times the vertices and indices of one branch generated on its own
/// (one branch must make some).
std::string referenceMesh(benchmark::State& state, TreeGenerator& generator, int branches)
{
    TreeMeshBuffer single;
    generateSeconds(*oneLevel(1), single);
    const BranchCounts one = branchCounts(single);
    if (!ZylBench::expect(state, one.vertices > 0 && one.indices > 0, "one branch made no branch vertices"))
        return {};
    TreeMeshBuffer buffer;
    generateSeconds(generator, buffer);
    const BranchCounts made = branchCounts(buffer);
    const std::string what = "the " + std::to_string(branches) + " branches' ";
    if (!ZylBench::expectValue(state, what + "vertices", made.vertices, branches * one.vertices) ||
        !ZylBench::expectValue(state, what + "indices", made.indices, branches * one.indices))
        return {};
    return meshBytes(buffer);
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
    const std::string reference = referenceMesh(state, *generator, branches);
    if (state.error_occurred())
        return;
    double total = 0.0;
    for (auto _ : state) {
        TreeMeshBuffer buffer;
        const double seconds = generateSeconds(*generator, buffer);
        total += seconds;
        state.SetIterationTime(seconds);
        if (!ZylBench::expect(state, meshBytes(buffer) == reference, "a timed generation's mesh differs from the first one's"))
            return;
    }
    state.counters["branches"] = branches;
    state.counters["us_per_branch"] = total / double(state.iterations()) / double(branches) * 1e6;
}
BENCHMARK(Generate)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void PerBranchScaling(benchmark::State& state)
{
    RefPointer<TreeGenerator> hundred = oneLevel(100);
    RefPointer<TreeGenerator> thousand = oneLevel(1000);
    const std::string hundredMesh = referenceMesh(state, *hundred, 100);
    if (state.error_occurred())
        return;
    const std::string thousandMesh = referenceMesh(state, *thousand, 1000);
    if (state.error_occurred())
        return;
    std::vector<double> small, large;
    bool smallFirst = true;
    for (auto _ : state) {
        TreeMeshBuffer smallBuffer, largeBuffer;
        if (smallFirst) {
            small.push_back(generateSeconds(*hundred, smallBuffer) / 100.0);
            large.push_back(generateSeconds(*thousand, largeBuffer) / 1000.0);
        } else {
            large.push_back(generateSeconds(*thousand, largeBuffer) / 1000.0);
            small.push_back(generateSeconds(*hundred, smallBuffer) / 100.0);
        }
        smallFirst = !smallFirst;
        if (!ZylBench::expect(state, meshBytes(smallBuffer) == hundredMesh && meshBytes(largeBuffer) == thousandMesh,
                              "a timed generation's mesh differs from the first one's"))
            return;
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
    const auto relax = [&](TreeMeshBuffer& buffer) {
        LeafSpawnPointSet& set = buffer.getUniqueLeafSpawnPointSet(&definition);
        set.points = points;
        ZylEngine::Math::AABB bounds;
        ZylEngine::Math::RandomGenerator random(5);
        buffer.spawnLeaves(bounds, 0, 1.0f, random);
        benchmark::DoNotOptimize(buffer.leafGeometryBuffers.front().vertices.getSize());
    };
    // Untimed: the leaves every timed relaxation must give.
    std::string reference;
    {
        TreeMeshBuffer buffer;
        relax(buffer);
        long vertices = 0, indices = 0;
        for (const TreeLeafGeometryBuffer& placed : buffer.leafGeometryBuffers) {
            vertices += placed.getVertexCount();
            indices += long(placed.indices.getSize() / 2);
        }
        if (!ZylBench::expectValue(state, "the leaf vertices", vertices, 4L * leaves) ||
            !ZylBench::expectValue(state, "the leaf indices", indices, 6L * leaves))
            return;
        reference = meshBytes(buffer);
    }
    for (auto _ : state) {
        TreeMeshBuffer buffer;
        relax(buffer);
        state.PauseTiming();
        const bool same = meshBytes(buffer) == reference;
        state.ResumeTiming();
        if (!ZylBench::expect(state, same, "a timed relaxation's leaves differ from the first one's"))
            return;
    }
    state.counters["leaves"] = leaves;
}
BENCHMARK(RelaxLeaves)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

void Bake(benchmark::State& state)
{
    environment();
    RefPointer<TreeGenerator> generator = TreeBuilder::sampleGenerator(false);
    // Untimed: the tree every timed bake must save as.
    std::string reference;
    {
        RefPointer<Tree> tree(new Tree());
        tree->initialize(*generator, true, 7);
        reference = savedBytes(*tree);
    }
    for (auto _ : state) {
        RefPointer<Tree> tree(new Tree());
        tree->initialize(*generator, true, 7);
        benchmark::DoNotOptimize(tree->getBoundingBox());
        state.PauseTiming();
        const bool same = savedBytes(*tree) == reference;
        state.ResumeTiming();
        if (!ZylBench::expect(state, same, "a timed bake saves other bytes than the first one"))
            return;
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
    const std::string bytes(saved->getData(), size_t(saved->getSize()));
    for (auto _ : state) {
        RefPointer<ZylEngine::IO::MemoryStream> stream(new ZylEngine::IO::MemoryStream(saved->getData(), saved->getSize()));
        RefPointer<Tree> loaded(new Tree());
        loaded->_finalize(stream.get(), nullptr);
        benchmark::DoNotOptimize(loaded->getBoundingBox());
        // Untimed: the loaded tree is the one saved.
        state.PauseTiming();
        const bool same = savedBytes(*loaded) == bytes;
        state.ResumeTiming();
        if (!ZylBench::expect(state, same, "the loaded tree saves other bytes than the file it was loaded from"))
            return;
    }
    state.counters["file_bytes"] = double(saved->getSize());
}
BENCHMARK(LoadBaked)->Unit(benchmark::kMillisecond);

} // namespace

ZYL_BENCHMARK_MAIN();
