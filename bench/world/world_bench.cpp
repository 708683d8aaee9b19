// Client world benchmarks. Both sides run in every iteration, their order alternating; the
// "ratio" counter is the median of ours over the median of the plain form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <vector>

#include "BenchCompare.h"
#include "Serkala/Client/PagedClientSimulationScene.h"
#include "TerrainTestSupport.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylGraphics/Render/BufferManager.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using ZylBench::compare;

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
    compare(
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
        });
    double worst = 0.0;
    for (int i = 0; i < count; ++i)
        worst = std::max(worst, double(std::fabs(ours[i] - plain[i])));
    state.counters["max_height_difference"] = worst;
    scene = nullptr;
    env.finishTasks();
}
BENCHMARK(BM_SceneGroundRay)->Iterations(20)->Unit(benchmark::kMillisecond);

namespace {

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
// resource manager and the growth of the resident memory over fifty moves after ten, then over
// the next fifty.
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
    };
    long afterWarmup = 0, afterAll = 0, afterMore = 0;
    size_t pagesAfterWarmup = 0, pagesAfterAll = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            move(i);
        afterWarmup = residentKiB();
        pagesAfterWarmup = env.resources().getResourcesByClassName("TerrainPage").size();
        for (int i = 10; i < 60; ++i)
            move(i);
        afterAll = residentKiB();
        pagesAfterAll = env.resources().getResourcesByClassName("TerrainPage").size();
        for (int i = 60; i < 110; ++i)
            move(i);
        afterMore = residentKiB();
    }
    state.counters["resident_growth_next_50_kib"] = double(afterMore - afterAll);
    state.counters["pages_after_10"] = double(pagesAfterWarmup);
    state.counters["pages_after_60"] = double(pagesAfterAll);
    state.counters["resident_growth_kib"] = double(afterAll - afterWarmup);
    scene = nullptr;
    env.finishTasks();
}
BENCHMARK(BM_CentreMovesStayFlat)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
