// One frame of a creation-screen-like GUI: 20 bordered, titled windows holding 300 widgets
// (labels, buttons, rectangles, progress bars) with about 5,000 glyphs, drawn through the GUI,
// against the same rectangles and texts drawn by direct brush calls. Both run in one loop with
// their order alternating; the ratio is of the medians of the per-frame times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/GuiTestSupport.h"
#include "GuiBenchScene.h"
#include "ZylGraphics/Brush/Brush.h"

namespace {

using namespace GuiTest;
using namespace ZylGUI;
using namespace GuiBench;

void BM_CreationScreenFrame(benchmark::State& state)
{
    GuiEnvironment env;
    Scene scene = build(env.gui());
    RefPointer<ZylGraphics::Brush> brush(new ZylGraphics::Brush());
    Theme* theme = env.theme();
    auto& renderer = env.renderer();
    std::vector<double> gui, direct;
    size_t guiDraws = 0, directDraws = 0;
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
        }
        guiFirst = !guiFirst;
        state.SetIterationTime(seconds);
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

BENCHMARK_MAIN();
