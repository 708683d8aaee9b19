// Client world benchmarks. Both sides run in every iteration, their order alternating; the
// "ratio" counter is the median of ours over the median of the plain form. The ground ray's
// heights are held against the plain lookup's after every round, untimed, and the centre moves'
// pages against the pages each move must hold and load; a height further off than a float's
// rounding, or a page missing, extra or loaded again, stops the benchmark and the program exits
// with status 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <malloc.h>
#include <string>
#include <tuple>
#include <vector>

#include "BenchCompare.h"
#include "Check.h"
#include "Serkala/Client/PagedClientSimulationScene.h"
#include "TerrainTestSupport.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// Height at a point in the client scene: the walking character's downward ray (first hit)
// over the 18 loaded pages, 258² samples on the 9 LOD-0 pages, against a bilinear lookup in
// the centre page's grid.
static void BM_SceneGroundRay(benchmark::State& state)
{
    TerrainTest::TerrainEnvironment env(4);
    const int n = 258;
    const float size = 120.0f;
    std::vector<float> heights(size_t(n) * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            heights[z * n + x] = std::sin(x * 0.05f) * 20.0f + std::cos(z * 0.03f) * 10.0f;
    const std::string file = TerrainTest::heightFileBytes(n, TerrainTest::heightBlock(heights));
    for (int x = -1; x <= 1; ++x)
        for (int z = -1; z <= 1; ++z)
            TerrainTest::writeFile(env.folder.path() / ZylPagedTerrain::getHeightFilePath("terrain", 0, x, z), file);
    ValueMap values;
    values["page-size"] = Variant(int(size));
    values["child-pages"] = Variant(4);
    ValueMap terrain;
    terrain["resource-path"] = Variant("terrain");
    ValueMap geometry;
    geometry["terrain"] = Variant(terrain);
    ValueMap settings;
    settings["scene-values"] = Variant(values);
    settings["scene-geometry"] = Variant(geometry);
    RefPointer<Serkala::PagedClientSimulationScene> scene(new Serkala::PagedClientSimulationScene(settings));
    scene->setCenterPage(0, 0);
    env.finishTasks();

    const int count = 1000;
    std::vector<float> ours(count), plain(count);
    const float spacing = size / float(n - 3);
    // The ray's hit is rounded to a float along a 5,000 m ray from 2,500 m up (some 0.0003 m);
    // a hundredth of a metre is far above that and far below any missed or wrong triangle.
    constexpr double Tolerance = 0.01;
    double worst = 0.0;
    const auto check = [&]() -> std::string {
        worst = 0.0;
        int at = -1;
        for (int i = 0; i < count; ++i) {
            const double difference = std::fabs(double(ours[i]) - double(plain[i]));
            if (!std::isfinite(difference)) {
                worst = difference;
                at = i;
                break;
            }
            if (difference > worst) {
                worst = difference;
                at = i;
            }
        }
        if (at < 0 || worst <= Tolerance)
            return {};
        return "max_height_difference " + std::to_string(worst) + " m above " + std::to_string(Tolerance) +
               " m: ray " + std::to_string(at) + " hit at " + std::to_string(ours[size_t(at)]) +
               ", the height grid holds " + std::to_string(plain[size_t(at)]);
    };
    ZylBench::checkedCompare(
        state,
        [&] {
            for (int i = 0; i < count; ++i) {
                Vector3 hit, normal;
                const float x = (i % 97) * 1.2f + 0.3f, z = (i % 89) * 1.3f + 0.2f;
                scene->intersects(ZylEngine::Math::Ray(Vector3(x, 2500.0f, z), Vector3(0, -5000.0f, 0)), hit, normal,
                                  false);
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
                plain[i] = (row0[x0] * (1 - fx) + row0[x0 + 1] * fx) * (1 - fz) +
                           (row1[x0] * (1 - fx) + row1[x0 + 1] * fx) * fz;
            }
        },
        check);
    state.counters["max_height_difference"] = worst;
    scene = nullptr;
    env.finishTasks();
}
BENCHMARK(BM_SceneGroundRay)->Iterations(20)->Unit(benchmark::kMillisecond);

namespace {

/// Bytes of the heap in use (allocated and not freed), in KiB.
long heapInUseKiB() { return long(mallinfo2().uordblks / 1024); }

/// Resident set size in KiB.
long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return resident * 4;
}

} // namespace

// Centre moves back and forth, each page set loaded to the end: the terrain pages held by the
// resource manager and the growth of the resident memory over 300 moves after ten. Nothing is
// handed back to the system between the readings (no malloc_trim): the growth is what the
// process keeps, as it would in the program. The goal is under 10 MB over the 300 moves. Every
// move must leave the pages its centre wants loaded, having loaded only those it newly wants.
static void BM_CentreMovesStayFlat(benchmark::State& state)
{
    TerrainTest::TerrainEnvironment env(4);
    ValueMap values;
    values["page-size"] = Variant(120);
    values["child-pages"] = Variant(4);
    ValueMap terrain;
    terrain["resource-path"] = Variant("terrain");
    ValueMap geometry;
    geometry["terrain"] = Variant(terrain);
    ValueMap settings;
    settings["scene-values"] = Variant(values);
    settings["scene-geometry"] = Variant(geometry);
    RefPointer<Serkala::PagedClientSimulationScene> scene(new Serkala::PagedClientSimulationScene(settings));
    auto move = [&](int i) {
        scene->setCenterPage(i % 2, 0);
        env.finishTasks();
        env.frame();
        env.frame();
        // The graphics service drops unheld device buffers once a frame.
        ZylGraphics::BufferManager::Get().flush();
        // The recording renderer's call list and the captured log lines are the test
        // environment's, which the program keeps neither of.
        env.renderer().clearCalls();
        env.clearMessages();
    };
    // After every move, untimed: the scene holds the pages its centre must have (the 3 x 3 around
    // the centre at each of the two levels), every one loaded (a grid, its renderables on its
    // node) and in the resource manager, no other page there, and the move loaded only the pages
    // it brought into reach: all 18 at the first move, the LOD-0 column it stepped onto (3)
    // after it, the LOD-1 pages of 480 m staying put while the centre steps between 0 and 120 m.
    using PageKey = Serkala::PagedClientSimulationScene::PageKey;
    std::map<PageKey, std::string> heldIDs;
    auto checkMove = [&](int i) -> std::string {
        const int centre = i % 2;
        std::vector<PageKey> wanted;
        for (int lod = 0; lod < 2; ++lod) {
            const int extent = 120 * (lod == 0 ? 1 : 4);
            const int page = int(std::floor(double(centre * 120) / double(extent)));
            for (int dx = -1; dx <= 1; ++dx)
                for (int dz = -1; dz <= 1; ++dz)
                    wanted.emplace_back(lod, page + dx, dz);
        }
        std::sort(wanted.begin(), wanted.end());
        const std::string move = "move " + std::to_string(i + 1) + " (centre page " + std::to_string(centre) + ", 0): ";
        const auto& pages = scene->getPages();
        std::vector<PageKey> held;
        for (const auto& entry : pages)
            held.push_back(entry.first);
        if (held != wanted)
            return move + ZylBench::unexpected("pages held", held.size(), wanted.size()) + " (or other pages)";
        const size_t resources = env.resources().getResourcesByClassName("TerrainPage").size();
        if (resources != wanted.size())
            return move + ZylBench::unexpected("terrain pages in the resource manager", resources, wanted.size());
        std::map<PageKey, std::string> ids;
        size_t loaded = 0;
        for (const auto& [key, page] : pages) {
            const auto& [lod, x, z] = key;
            const std::string name = "page (" + std::to_string(lod) + ", " + std::to_string(x) + ", " + std::to_string(z) + ")";
            if (!page->mTerrainPage || page->mTerrainPage->getResolution() <= 0 || !page->mTerrainPage->getVertices() ||
                !page->mSceneNode || page->mSceneNode->getRenderableCount() != 3)
                return move + name + " is not loaded";
            ids[key] = page->mTerrainPage->getResourceID();
            const auto before = heldIDs.find(key);
            loaded += before == heldIDs.end() || before->second != ids[key] ? 1 : 0;
        }
        heldIDs.swap(ids);
        const size_t mustLoad = i == 0 ? wanted.size() : 3;
        if (loaded != mustLoad)
            return move + ZylBench::unexpected("pages loaded", loaded, mustLoad);
        return {};
    };
    constexpr int Warmup = 10, Moves = 300;
    long afterWarmup = 0, afterAll = 0, heapAfterWarmup = 0, heapAfterAll = 0;
    std::vector<double> samples;
    size_t pagesAfterWarmup = 0, pagesAfterAll = 0;
    std::string wrong;
    const auto checked = [&](int i) {
        state.PauseTiming();
        wrong = checkMove(i);
        state.ResumeTiming();
        return wrong.empty();
    };
    for (auto _ : state) {
        heldIDs.clear();
        for (int i = 0; i < Warmup && wrong.empty(); ++i) {
            move(i);
            checked(i);
        }
        afterWarmup = residentKiB();
        heapAfterWarmup = heapInUseKiB();
        pagesAfterWarmup = env.resources().getResourcesByClassName("TerrainPage").size();
        samples.clear();
        for (int i = Warmup; i < Warmup + Moves && wrong.empty(); ++i) {
            move(i);
            samples.push_back(double(residentKiB()));
            checked(i);
        }
        afterAll = residentKiB();
        heapAfterAll = heapInUseKiB();
        pagesAfterAll = env.resources().getResourcesByClassName("TerrainPage").size();
        if (!wrong.empty()) {
            ZylBench::fail(state, wrong);
            break;
        }
    }
    state.counters["pages_after_warmup"] = double(pagesAfterWarmup);
    state.counters["pages_after_300"] = double(pagesAfterAll);
    state.counters["resident_growth_300_moves_kib"] = double(afterAll - afterWarmup);
    state.counters["resident_growth_per_move_kib"] = double(afterAll - afterWarmup) / Moves;
    // The trend over all 300 readings (least squares), which the moment of the last reading
    // does not sway: the growth the 300 moves bring.
    double meanX = 0.0, meanY = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        meanX += double(i);
        meanY += samples[i];
    }
    meanX /= double(samples.size());
    meanY /= double(samples.size());
    double covariance = 0.0, variance = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        covariance += (double(i) - meanX) * (samples[i] - meanY);
        variance += (double(i) - meanX) * (double(i) - meanX);
    }
    state.counters["resident_trend_300_moves_kib"] = variance > 0.0 ? covariance / variance * Moves : 0.0;
    // What of the growth is memory still in use rather than freed memory the heap keeps.
    state.counters["heap_in_use_growth_300_moves_kib"] = double(heapAfterAll - heapAfterWarmup);
    scene = nullptr;
    env.finishTasks();
}
BENCHMARK(BM_CentreMovesStayFlat)->Iterations(1)->Unit(benchmark::kMillisecond);

ZYL_BENCHMARK_MAIN();
