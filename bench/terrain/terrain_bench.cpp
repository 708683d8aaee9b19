// Terrain benchmarks. Each comparison runs both sides in every iteration, their order
// alternating, and reports the ratio of the medians ("ratio" counter: ours over the plain form).
#include <benchmark/benchmark.h>
#include <noise.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "BenchCompare.h"
#include "Check.h"
#include "ThreadClock.h"
#include "TerrainTestSupport.h"
#include "ZylEngine/Math/UnitOfMeasure.h"
#include "ZylGraphics/Scene/PagedSceneXZ.h"
#include "ZylPagedTerrain/FractalNoiseLayer.h"
#include "ZylPagedTerrain/ImageLayers.h"
#include "ZylPagedTerrain/PagedTerrain.h"
#include "ZylPagedTerrain/TerrainGeneration.h"
#include "ZylPagedTerrain/TerrainLoader.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"
#include "ZylPagedTerrain/TextureLayers.h"

using namespace ZylPagedTerrain;
using ZylEngine::Math::Color;
using ZylEngine::Math::Meters;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylBench::compare;
using ZylBench::median;
using ZylBench::seconds;

namespace {

TerrainTest::TerrainEnvironment& environment()
{
    static TerrainTest::TerrainEnvironment env(4);
    return env;
}

RefPointer<ZylGraphics::Image> heightImage(int size)
{
    RefPointer<ZylGraphics::Image> image(new ZylGraphics::Image());
    image->setData(nullptr, size, size, 1, ZylGraphics::PixelFormat::BGRA8, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float v = 0.5f + 0.5f * std::sin(x * 0.1f) * std::cos(y * 0.07f);
            image->setPixel(x, y, Color(v, v, v, 1), 0);
        }
    return image;
}

RefPointer<TerrainGenerationSampler> fullStack(int r, int t)
{
    environment();
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(r, 0.0f, t, Color(0.4f, 0.5f, 0.3f, 1)));
    RefPointer<FractalNoiseTerrainGeneratorLayer> noise(new FractalNoiseTerrainGeneratorLayer());
    RefPointer<Meters> peak(new Meters(50.0f));
    RefPointer<HeightMapTerrainGeneratorLayer> map(new HeightMapTerrainGeneratorLayer(
        heightImage(256).get(), Vector2(4, 4), Vector2(-2, -2), 0.0f, peak.get(), 2, true, TerrainBlendAdd));
    sampler->addLandHeightsLayer(noise.get());
    sampler->addLandHeightsLayer(map.get());
    for (int i = 0; i < 3; ++i) {
        RefPointer<TextureSplatGeneratorLayer> splat(
            new TextureSplatGeneratorLayer(heightImage(64).get(), 16.0f, TerrainBlendSet));
        splat->setHeightFadeIn(Vector2(-200.0f + i * 50.0f, -100.0f + i * 50.0f));
        splat->setHeightFadeOut(Vector2(100.0f, 300.0f));
        splat->setSlopeFadeIn(Vector2(-1.0f, 0.0f));
        splat->setSlopeFadeOut(Vector2(0.5f, 1.0f));
        sampler->addLandColorsLayer(splat.get());
    }
    return sampler;
}

/// The land heights the full stack must give on the grid of an r² page over the area (0, 0) to
/// (1, 1), reckoned here in double precision from libnoise and the height map's bytes: the
/// noise (Perlin at half the world position, 100 m) plus the height map's 5 x 5 box mean of
/// bilinear reads (the map 4 m across from -2, repeating, 50 m at full red), cut to whole
/// metres. `loose` marks the samples whose box mean lies within a thousandth of a whole metre,
/// where the cut may land on either side.
struct ExpectedHeights {
    std::vector<double> heights;
    std::vector<char> loose;
};

ExpectedHeights expectedHeights(int r)
{
    const RefPointer<ZylGraphics::Image> image = heightImage(256);
    const unsigned char* bytes = image->getData(0);
    const int w = image->getWidth(), h = image->getHeight();
    auto red = [&](int x, int y) { return double(bytes[(size_t(y) * size_t(w) + size_t(x)) * 4 + 2]) / 255.0; };
    auto bilinear = [&](double a, double b) {
        a = std::fmod(a, double(w)) + (a < 0 ? w : 0);
        b = std::fmod(b, double(h)) + (b < 0 ? h : 0);
        const int x0 = int(a), y0 = int(b), x1 = (x0 + 1) % w, y1 = (y0 + 1) % h;
        const double fx = a - x0, fy = b - y0;
        return (red(x0, y0) * (1 - fx) + red(x1, y0) * fx) * (1 - fy) + (red(x0, y1) * (1 - fx) + red(x1, y1) * fx) * fy;
    };
    const noise::module::Perlin perlin;
    ExpectedHeights out;
    out.heights.resize(size_t(r) * r);
    out.loose.resize(size_t(r) * r);
    const double d = r - 3;
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < r; ++i) {
            const double x = (i - 1) / d, z = (j - 1) / d;
            const double px = (x + 2.0) * 256.0 / 4.0, pz = (z + 2.0) * 256.0 / 4.0;
            double sum = 0.0;
            for (int a = -2; a <= 2; ++a)
                for (int b = -2; b <= 2; ++b)
                    sum += bilinear(px + a, pz + b) * 50.0;
            const double mean = sum / 25.0;
            const size_t k = size_t(j) * size_t(r) + size_t(i);
            out.heights[k] = perlin.GetValue(x * 0.5, 0.5, z * 0.5) * 100.0 + std::trunc(mean);
            out.loose[k] = std::fabs(mean - std::round(mean)) < 1e-3 ? 1 : 0;
        }
    return out;
}

/// "" when the page's samples are the expected heights (to a float's rounding, or a whole metre
/// lower where the cut may go either way), else the first that is not.
std::string wrongHeights(const TerrainPage& page, int r, const ExpectedHeights& expected)
{
    if (page.getResolution() != r || !page.getVertices())
        return ZylBench::unexpected("page resolution", page.getResolution(), r);
    const TerrainPageVertex* vertices = page.getVertices();
    for (size_t k = 0; k < size_t(r) * size_t(r); ++k) {
        const double got = vertices[k].position.y, want = expected.heights[k];
        const bool fine = std::fabs(got - want) <= 1e-3 || (expected.loose[k] && std::fabs(got - (want - 1.0)) <= 1e-3) ||
                          (expected.loose[k] && std::fabs(got - (want + 1.0)) <= 1e-3);
        if (!fine)
            return "sample (" + std::to_string(k % size_t(r)) + ", " + std::to_string(k / size_t(r)) + ") of the " +
                   std::to_string(r) + "² page: height " + std::to_string(got) + ", expected " + std::to_string(want);
    }
    return {};
}

} // namespace

// Generation of one page: noise, height map and three splats; per grid sample. After every
// page, untimed, its heights are held to the ones reckoned here from libnoise and the map.
static void BM_GenerationPerSample(benchmark::State& state)
{
    const int r = int(state.range(0));
    RefPointer<TerrainGenerationSampler> sampler = fullStack(r, r - 2);
    const ExpectedHeights expected = expectedHeights(r);
    for (auto _ : state) {
        RefPointer<TerrainPage> page(new TerrainPage());
        RefPointer<GenerateTerrainPageTask2> task(
            new GenerateTerrainPageTask2(page.get(), 120, sampler.get(), ZylEngine::Math::Rectangle(0, 0, 1, 1), false));
        task->prepare();
        task->run();
        benchmark::DoNotOptimize(page->getVertices());
        state.PauseTiming();
        const std::string wrong = wrongHeights(*page, r, expected);
        state.ResumeTiming();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
    state.counters["per_sample"] =
        benchmark::Counter(double(r) * r, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerationPerSample)->Arg(34)->Arg(66)->Arg(130)->Arg(258)->Unit(benchmark::kMillisecond)->Iterations(3);

// A noise-only height pass against a plain loop making the same libnoise calls.
static void BM_NoiseHeightPass(benchmark::State& state)
{
    environment();
    const int r = 66;
    RefPointer<TerrainGenerationSampler> sampler(new TerrainGenerationSampler(r, 0.0f, 64, Color()));
    RefPointer<FractalNoiseTerrainGeneratorLayer> noise(new FractalNoiseTerrainGeneratorLayer());
    sampler->addLandHeightsLayer(noise.get());
    std::vector<float> ours(size_t(r) * r), plain(size_t(r) * r);
    compare(
        state,
        [&] {
            for (int i = 0; i < r; ++i)
                for (int j = 0; j < r; ++j)
                    sampler->sampleLandHeight((i - 1) / double(r - 3), (j - 1) / double(r - 3), ours[j * r + i]);
        },
        [&] {
            for (int i = 0; i < r; ++i)
                for (int j = 0; j < r; ++j) {
                    const noise::module::Perlin module;
                    const double f = 0.5;
                    plain[j * r + i] = float(module.GetValue((i - 1) / double(r - 3) * f, 0.5, (j - 1) / double(r - 3) * f) * 100.0);
                }
        });
    if (ours != plain)
        ZylBench::fail(state, "the two noise passes differ");
}
BENCHMARK(BM_NoiseHeightPass)->Iterations(20)->Unit(benchmark::kMillisecond);

// A radius-0 height-map layer against a plain bilinear lookup of the red channel.
static void BM_HeightMapLookup(benchmark::State& state)
{
    environment();
    RefPointer<ZylGraphics::Image> image = heightImage(256);
    RefPointer<Meters> peak(new Meters(100.0f));
    HeightMapTerrainGeneratorLayer layer(image.get(), Vector2(1, 1), Vector2(0, 0), 0.0f, peak.get(), 0, false,
                                         TerrainBlendSet);
    const int count = 100000;
    std::vector<float> ours(count), plain(count);
    const unsigned char* bytes = image->getData(0);
    const int w = image->getWidth(), h = image->getHeight();
    compare(
        state,
        [&] {
            for (int i = 0; i < count; ++i)
                layer.sample((i % 997) / 997.0, (i % 991) / 991.0, ours[i]);
        },
        [&] {
            for (int i = 0; i < count; ++i) {
                const float a = std::clamp(float((i % 997) / 997.0 * w), 0.0f, float(w - 1));
                const float b = std::clamp(float((i % 991) / 991.0 * h), 0.0f, float(h - 1));
                const int x0 = int(a), y0 = int(b);
                const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const float fx = a - x0, fy = b - y0;
                auto red = [&](int x, int y) { return bytes[(y * w + x) * 4 + 2] / 255.0f; };
                const float top = red(x0, y0) * (1 - fx) + red(x1, y0) * fx;
                const float bottom = red(x0, y1) * (1 - fx) + red(x1, y1) * fx;
                plain[i] = std::trunc((top * (1 - fy) + bottom * fy) * 100.0f);
            }
        });
    if (ours != plain)
        ZylBench::fail(state, "the two height-map lookups differ");
}
BENCHMARK(BM_HeightMapLookup)->Iterations(20)->Unit(benchmark::kMillisecond);

// Height at a point: a downward ray through a 258² page's collision geometry against a plain
// bilinear lookup in the same grid.
static void BM_GroundRay(benchmark::State& state)
{
    environment();
    const int n = 258;
    const float size = 120.0f;
    std::vector<float> heights(size_t(n) * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            heights[z * n + x] = std::sin(x * 0.05f) * 20.0f + std::cos(z * 0.03f) * 10.0f;
    RefPointer<TerrainPage> page(new TerrainPage());
    page->setHeights(n, size, heights.data(), nullptr, true, nullptr);
    const TerrainPageCollisionGeometry& geometry = *page->getCollisionGeometry();
    const int count = 1000;
    std::vector<float> ours(count), plain(count);
    const float spacing = size / float(n - 3);
    ZylEngine::Math::Matrix identity(true);
    compare(
        state,
        [&] {
            for (int i = 0; i < count; ++i) {
                Vector3 hit, normal;
                const float x = (i % 97) * 1.2f + 0.3f, z = (i % 89) * 1.3f + 0.2f;
                geometry.intersects(identity, ZylEngine::Math::Ray(Vector3(x, 1000, z), Vector3(0, -1, 0)), hit, normal, true);
                ours[i] = hit.y;
            }
        },
        [&] {
            for (int i = 0; i < count; ++i) {
                const float x = (i % 97) * 1.2f + 0.3f, z = (i % 89) * 1.3f + 0.2f;
                const float gx = x / spacing + 1, gz = z / spacing + 1;
                const int x0 = int(gx), z0 = int(gz);
                const float fx = gx - x0, fz = gz - z0;
                const float* row0 = &heights[z0 * n];
                const float* row1 = &heights[(z0 + 1) * n];
                plain[i] = (row0[x0] * (1 - fx) + row0[x0 + 1] * fx) * (1 - fz) + (row1[x0] * (1 - fx) + row1[x0 + 1] * fx) * fz;
            }
        });
    // Both found the same ground: the triangles and the bilinear patch part by far less than a
    // metre on this smooth field, and a ray that missed would leave a height of 0 far from it.
    double worst = 0.0;
    for (int i = 0; i < count; ++i)
        worst = std::max(worst, double(std::fabs(ours[i] - plain[i])));
    state.counters["max_height_difference"] = worst;
    if (worst > 0.5)
        ZylBench::fail(state, "the ray and the lookup found different heights");
}
BENCHMARK(BM_GroundRay)->Iterations(20)->Unit(benchmark::kMillisecond);

// The longest main-thread frame while 9 pages of 258² load on the workers, against the frame
// that loads the same 9 pages on the main thread. Both are timed by the main thread's CPU time
// (a busy machine's preemption would otherwise decide the longest frame) and, beside it, by the
// wall clock, which also sees the main thread waiting (on a lock, a worker, a file) where its
// CPU clock stands still; the goal (longest frame at most 0.2x all loading on the main thread)
// is judged on both. Every iteration is one round of both sides, order alternating, and the
// report gives the medians of the per-round ratios with their spread, over enough rounds that
// the median of maxima settles. After every round both sides must hold all 9 pages with the
// same vertices.
static void BM_FrameWhileLoading(benchmark::State& state)
{
    TerrainTest::TerrainEnvironment& env = environment();
    const int n = 258;
    for (int z = -1; z <= 1; ++z)
        for (int x = -1; x <= 1; ++x) {
            std::vector<float> heights(size_t(n) * n);
            for (size_t i = 0; i < heights.size(); ++i)
                heights[i] = std::sin(float(i % n) * 0.05f + x) * 20.0f;
            TerrainTest::writeFile(env.folder.path() / getHeightFilePath("bench", 0, x, z),
                                   TerrainTest::heightFileBytes(n, TerrainTest::heightBlock(heights)));
        }
    RefPointer<ZylGraphics::PagedSceneXZ> scene(new ZylGraphics::PagedSceneXZ());
    scene->intitialize(120.0f, 2, 1, 1, false);
    struct Took {
        double cpu;
        double wall;
    };
    const auto timed = [](const auto& work) {
        const double cpuStart = ZylBench::threadSeconds();
        const double wallStart = ZylBench::now(ZylBench::Clock::Wall);
        work();
        return Took{ZylBench::threadSeconds() - cpuStart, ZylBench::now(ZylBench::Clock::Wall) - wallStart};
    };
    std::vector<double> workers, workersWall, inline_, inlineWall, ratios, wallRatios, firstFrames;
    // The pages each side loaded in the round, by "x:z".
    std::map<std::string, RefPointer<TerrainPage>> workerPages, mainPages;
    bool workersFirst = true;
    auto onWorkers = [&] {
        RefPointer<PagedTerrain> terrain(new PagedTerrain());
        terrain->setBasicCollisionEnabled(true);
        terrain->attachToScene(scene.get(), nullptr, false);
        terrain->setLoadCallback(new TerrainLoader("bench", terrain.get()));
        Took frame = timed([&] { scene->setCenterPage(0, 0, true); });
        Took longest = frame;
        firstFrames.push_back(frame.cpu);
        const auto pending = [&] {
            return env.pool().getTaskCount(ZylEngine::Base::TaskPriorityBackground, ZylEngine::Base::TaskPriorityUrgent) > 0;
        };
        for (bool more = true; more;) {
            more = pending();
            frame = timed([&] { env.pool().onFrameStart(env.core(), 0.0f); });
            longest = Took{std::max(longest.cpu, frame.cpu), std::max(longest.wall, frame.wall)};
            if (more)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (const auto& [key, page] : terrain->getPages())
            workerPages[key] = page;
        terrain->detatchFromScene();
        workers.push_back(longest.cpu);
        workersWall.push_back(longest.wall);
    };
    auto onMain = [&] {
        RefPointer<PagedTerrain> terrain(new PagedTerrain());
        terrain->setBasicCollisionEnabled(true);
        terrain->attachToScene(scene.get(), nullptr, false);
        const Took took = timed([&] {
            for (int z = -1; z <= 1; ++z)
                for (int x = -1; x <= 1; ++x) {
                    RefPointer<TerrainPage> page(new TerrainPage());
                    RefPointer<LoadTerrainPageTask> task(
                        new LoadTerrainPageTask(scene.get(), nullptr, terrain.get(), page.get(), x, z, 0, "bench"));
                    task->prepare();
                    task->run();
                    task->cleanup();
                    mainPages[PagedTerrain::makeKey(0, x, z)] = page;
                }
        });
        inline_.push_back(took.cpu);
        inlineWall.push_back(took.wall);
        terrain->detatchFromScene();
    };
    // "" when both sides hold the same 9 loaded pages (vertices and collision geometry).
    const auto comparePages = [&]() -> std::string {
        if (workerPages.size() != 9 || mainPages.size() != 9)
            return ZylBench::differs("pages loaded of 9, on the workers and on the main thread", workerPages.size(),
                                     mainPages.size());
        for (const auto& [key, page] : mainPages) {
            const auto other = workerPages.find(key);
            if (other == workerPages.end())
                return "page " + key + " was not loaded on the workers";
            const TerrainPage& a = *other->second;
            const TerrainPage& b = *page;
            if (a.getResolution() != n || b.getResolution() != n || !a.getVertices() || !b.getVertices() ||
                !a.getCollisionGeometry() || !b.getCollisionGeometry())
                return "page " + key + " is missing its heights or collision geometry";
            if (std::memcmp(a.getVertices(), b.getVertices(), sizeof(TerrainPageVertex) * size_t(n) * n) != 0)
                return "page " + key + " has different vertices on the workers and on the main thread";
        }
        return {};
    };
    for (auto _ : state) {
        workerPages.clear();
        mainPages.clear();
        if (workersFirst) {
            onWorkers();
            onMain();
        } else {
            onMain();
            onWorkers();
        }
        if (const std::string difference = comparePages(); !difference.empty()) {
            ZylBench::fail(state, difference);
            return;
        }
        ratios.push_back(workers.back() / inline_.back());
        wallRatios.push_back(workersWall.back() / inlineWall.back());
        workersFirst = !workersFirst;
    }
    const double ratio = median(ratios), wallRatio = median(wallRatios);
    state.counters["longest_frame_ms"] = median(workers) * 1e3;
    state.counters["first_frame_ms"] = median(firstFrames) * 1e3;
    state.counters["main_thread_ms"] = median(inline_) * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    // The same on the main thread's wall clock.
    state.counters["longest_frame_wall_ms"] = median(workersWall) * 1e3;
    state.counters["main_thread_wall_ms"] = median(inlineWall) * 1e3;
    state.counters["wall_ratio"] = wallRatio;
    state.counters["wall_ratio_min"] = *std::min_element(wallRatios.begin(), wallRatios.end());
    state.counters["wall_ratio_max"] = *std::max_element(wallRatios.begin(), wallRatios.end());
    // Longest frame <= 0.2x all loading on the main thread, by its CPU and by the wall clock.
    state.counters["goal_met"] = ratio <= 0.2 && wallRatio <= 0.2 ? 1.0 : 0.0;
    std::printf("terrain pages: longest frame / main-thread load, CPU %.3fx, wall %.3fx (goal <= 0.2x on both: %s)\n",
                ratio, wallRatio, ratio <= 0.2 && wallRatio <= 0.2 ? "met" : "missed");
}
BENCHMARK(BM_FrameWhileLoading)->Iterations(24)->Unit(benchmark::kMillisecond);

ZYL_BENCHMARK_MAIN();
