// Tree generation time against branch count (one level, leaves off), leaf relaxation time
// against leaf count, bake time and baked-file load time.
// "PerBranchScaling" times one level of 100 and of 1,000 branches in one run, alternating
// which goes first, and reports the ratio of the median times per branch (1,000 / 100).
// Every timed generation, relaxation and bake must give what an untimed one gave, and a loaded
// tree must save as the file it came from. The untimed generation of n branches must make n times
// the vertices and indices one branch makes on its own, with every branch vertex where the
// definition puts it (misplacedBranchVertex), and a relaxation of n leaves n quads (four
// vertices and six indices each). Otherwise the benchmark stops and the program exits with
// status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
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

/// Where the plain definition of oneLevel puts its branches, worked out here from what its values
/// mean: the generator's root is one frame at the origin with radius 20 and no length, so branch i
/// of n leaves the origin at t along the root (drawn from frequency_on_parent), with the length
/// length · (1 - t) (length_by_parent runs from 1 to 0), at (1 - (0.5 + 0.3 t)) · 180° from the y
/// axis (pitch_by_parent runs from 0.5 to 0.8), turned about the y axis by the yaw i · 360° / n
/// (moved by at most 0.4 of that step) from the x axis toward z. Nothing turns it on the way (no
/// pitch, yaw or roll by self, gravity 0.5): it is straight, ring q of length_resolution + 1 at
/// q / length_resolution of its length with the radius 20 · thickness · (1 - q / length_resolution)
/// (thickness_by_self runs from 1 to 0), its vertex k of radial_resolution + 1 at
/// k · 360° / radial_resolution about the branch from the frame's z axis toward its x axis (the last
/// repeats the first); everything times the generator's scale. t, the yaw and the length are read
/// from the first vertex of each branch's tip ring (radius 0), and every vertex is checked against
/// where they put it. Empty when all lie there, else what is wrong where.
std::string misplacedBranchVertex(TreeGenerator& generator, TreeMeshBuffer& buffer, int branches)
{
    constexpr double Pi = 3.14159265358979323846;
    constexpr double Degrees = 180.0 / Pi;
    constexpr double RootRadius = 20.0;
    constexpr double Tolerance = 0.01; // world units; the branches span some hundreds
    const TreeBranchDef& level = *generator.getTrunk();
    const double scale = generator.getScale();
    const int R = std::max(MinRadialResolution, level.radial_resolution);
    const int S = std::max(MinLengthResolution, level.length_resolution);
    const long ring = R + 1, branchVertices = ring * (S + 1);
    if (buffer.geometryBuffers.size() != 1)
        return "the branches are in " + std::to_string(buffer.geometryBuffers.size()) + " buffers, expected one";
    const TreeGeometryBuffer& geometry = buffer.geometryBuffers.front();
    if (geometry.getVertexCount() != branches * branchVertices)
        return "the branches have " + std::to_string(geometry.getVertexCount()) + " vertices, expected " +
               std::to_string(branches * branchVertices);
    const auto position = [&](long index, double out[3]) {
        float p[3];
        std::memcpy(p, geometry.vertices.getData() + index * BranchVertexSize, sizeof(p));
        for (int a = 0; a < 3; ++a)
            out[a] = p[a];
    };
    const double step = 360.0 / branches;
    for (int i = 0; i < branches; ++i) {
        const long first = i * branchVertices;
        std::ostringstream wrong;
        wrong.precision(6);
        wrong << "branch " << i << " of " << branches << ": ";
        double tip[3];
        position(first + S * ring, tip);
        const double reach = std::sqrt(tip[0] * tip[0] + tip[1] * tip[1] + tip[2] * tip[2]);
        const double length = reach / scale;
        const double t = 1.0 - length / level.length;
        if (!(t >= -1e-5 && t < 1.0 - 1e-5)) {
            wrong << "its tip lies " << reach << " from its base, which no place on the root gives (at most "
                  << level.length * scale << ")";
            return wrong.str();
        }
        const double pitch = (1.0 - (0.5 + 0.3 * t)) * 180.0;
        const double pitchRead = std::acos(std::max(-1.0, std::min(1.0, tip[1] / reach))) * Degrees;
        if (std::fabs(pitchRead - pitch) > 0.01) {
            wrong << "it leaves the root at " << pitchRead << " degrees from its axis; its length " << length
                  << " puts it at " << t << " along the root, where the pitch is " << pitch << " degrees";
            return wrong.str();
        }
        const double yaw = std::atan2(tip[2], tip[0]) * Degrees;
        const double off = std::remainder(yaw - i * step, 360.0);
        if (std::fabs(off) > 0.4 * step + 0.01) {
            wrong << "it grows at the yaw " << yaw << " degrees, outside its share " << i * step << " +- "
                  << 0.4 * step;
            return wrong.str();
        }
        const double th = pitch / Degrees, ph = yaw / Degrees;
        const double along[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
        const double frameX[3] = {std::cos(th) * std::cos(ph), -std::sin(th), std::cos(th) * std::sin(ph)};
        const double frameZ[3] = {-std::sin(ph), 0.0, std::cos(ph)};
        for (int q = 0; q <= S; ++q) {
            const double radius = RootRadius * level.thickness * (1.0 - double(q) / S);
            const double height = length * q / S;
            for (int k = 0; k <= R; ++k) {
                const double a = 2.0 * Pi * k / R;
                double expected[3], got[3];
                for (int c = 0; c < 3; ++c)
                    expected[c] = scale * (height * along[c] + radius * (std::sin(a) * frameX[c] + std::cos(a) * frameZ[c]));
                position(first + q * ring + k, got);
                const double dx = got[0] - expected[0], dy = got[1] - expected[1], dz = got[2] - expected[2];
                const double miss = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (miss > Tolerance) {
                    wrong << "ring " << q << " vertex " << k << " lies at (" << got[0] << ", " << got[1] << ", "
                          << got[2] << "), " << miss << " away from (" << expected[0] << ", " << expected[1] << ", "
                          << expected[2] << ") where the definition puts it";
                    return wrong.str();
                }
            }
        }
    }
    return std::string();
}

/// A generation's mesh, made untimed: what every timed generation must give. Fails the benchmark
/// unless it made `branches` times the vertices and indices of one branch generated on its own
/// (one branch must make some) and every branch vertex lies where the definition puts it.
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
    const std::string misplaced = misplacedBranchVertex(generator, buffer, branches);
    if (!ZylBench::expect(state, misplaced.empty(), "a branch vertex out of place: " + misplaced))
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
