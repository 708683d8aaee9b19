// One frame of a creation-screen-like GUI: 20 bordered, titled windows holding 300 widgets
// (labels, buttons, rectangles, progress bars) with about 5,000 glyphs, drawn through the GUI,
// against the same rectangles and texts drawn by direct brush calls. Both run in one loop with
// their order alternating; the ratio is of the medians of the per-frame times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "../support/Check.h"
#include "support/GuiTestSupport.h"
#include "GuiBenchScene.h"
#include "ZylGraphics/Brush/Brush.h"

namespace {

using namespace GuiTest;
using namespace ZylGUI;
using namespace GuiBench;

/// Every vertex a frame drew (position, colour, texture coordinate, rounded), in order, so two
/// frames of the same content compare equal however they were batched.
using Drawn = std::vector<std::array<long, 9>>;

Drawn drawnVertices(const std::vector<BrushTest::Draw>& draws)
{
    Drawn drawn;
    for (const BrushTest::Draw& draw : draws)
        for (const BrushTest::Vertex& v : draw.vertices)
            drawn.push_back({std::lround(v.x * 64.0f), std::lround(v.y * 64.0f), std::lround(v.z * 64.0f),
                             std::lround(v.r * 255.0f), std::lround(v.g * 255.0f), std::lround(v.b * 255.0f),
                             std::lround(v.a * 255.0f), std::lround(v.u * 4096.0f), std::lround(v.v * 4096.0f)});
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

void BM_CreationScreenFrame(benchmark::State& state)
{
    GuiEnvironment env;
    Scene scene = build(env.gui());
    RefPointer<ZylGraphics::Brush> brush(new ZylGraphics::Brush());
    Theme* theme = env.theme();
    auto& renderer = env.renderer();
    std::vector<double> gui, direct;
    size_t guiDraws = 0, directDraws = 0;
    std::vector<BrushTest::Draw> guiFrame, directFrame;
    bool guiFirst = true;
    for (auto _ : state) {
        double seconds = 0.0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool throughGui = (pass == 0) == guiFirst;
            renderer.draws.clear();
            const auto begin = std::chrono::steady_clock::now();
            if (throughGui)
                env.queue().process(renderer);
            else
                drawDirect(*brush, scene, theme);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            seconds += elapsed;
            (throughGui ? gui : direct).push_back(elapsed);
            (throughGui ? guiDraws : directDraws) = renderer.draws.size();
            (throughGui ? guiFrame : directFrame).swap(renderer.draws);
        }
        guiFirst = !guiFirst;
        state.SetIterationTime(seconds);
        // Untimed: both frames drew the same vertices.
        const Drawn fromGui = drawnVertices(guiFrame), fromDirect = drawnVertices(directFrame);
        if (fromGui != fromDirect) {
            size_t same = 0;
            while (same < fromGui.size() && same < fromDirect.size() && fromGui[same] == fromDirect[same])
                ++same;
            ZylBench::fail(state, "the GUI's frame and the direct one differ: " + std::to_string(fromGui.size()) +
                                      " against " + std::to_string(fromDirect.size()) + " vertices, the same up to " +
                                      std::to_string(same));
            return;
        }
    }
    state.counters["gui_ms"] = median(gui) * 1000.0;
    state.counters["direct_ms"] = median(direct) * 1000.0;
    state.counters["ratio_gui_to_direct"] = median(direct) > 0.0 ? median(gui) / median(direct) : 0.0;
    state.counters["gui_submissions"] = double(guiDraws);
    state.counters["direct_submissions"] = double(directDraws);
    state.counters["glyphs"] = double(scene.glyphs);
}

BENCHMARK(BM_CreationScreenFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

ZYL_BENCHMARK_MAIN();
