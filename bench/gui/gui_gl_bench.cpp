// The creation-screen-like frame of gui_bench on the Direct3D 9 renderer over headless OpenGL
// (Mesa): through the GUI against the same content by direct brush calls, in one loop with their
// order alternating, each frame finished on the GPU before its time is taken.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <GL/gl.h>

#include <chrono>
#include <filesystem>

#include "GuiBenchScene.h"
#include "GuiRendererSupport.h"
#include "support/RendererEnvironment.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Texture.h"

namespace {

using namespace GuiBench;
using ZylEngine::Math::Color;
namespace fs = std::filesystem;

void BM_CreationScreenFrameGL(benchmark::State& state)
{
    RendererTest::Environment env{ZylD3D9::Backend::OpenGL};
    RefPointer<ZylGraphics::Texture> white =
        GuiTest::startGuiOnRenderer(env, 800, 600, ZYL_SOURCE_DIR, ZYL_BINARY_DIR);
    RefPointer<ZylGraphics::RenderQueue> queue(new ZylGraphics::RenderQueue());
    queue->setClearBuffer(false);
    ZylGUI::ZylGUILibrary_Initialize(env.core());
    auto& service = dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService"));
    GuiManager& gui = *service.getGui("Default");
    gui.setPointerSource(nullptr);
    env.resources().setDefaultResource("Theme", "core/themes/serkala2.theme");
    {
        Scene scene = build(gui);
        RefPointer<ZylGraphics::Brush> brush(new ZylGraphics::Brush());
        Theme* theme = gui.getTheme();
        auto finish = reinterpret_cast<void (*)()>(eglGetProcAddress("glFinish"));
        auto& renderer = env.renderer();
        std::vector<double> guiTimes, directTimes;
        bool guiFirst = true;
        for (auto _ : state) {
            double seconds = 0.0;
            for (int pass = 0; pass < 2; ++pass) {
                const bool throughGui = (pass == 0) == guiFirst;
                renderer.setRenderTarget(0, nullptr, 0, true);
                renderer.setClearColor(Color(0, 0, 0, 1));
                renderer.clear(ZylGraphics::ClearColor);
                finish();
                const auto begin = std::chrono::steady_clock::now();
                if (throughGui)
                    queue->process(renderer);
                else
                    drawDirect(*brush, scene, theme);
                finish();
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                seconds += elapsed;
                (throughGui ? guiTimes : directTimes).push_back(elapsed);
            }
            guiFirst = !guiFirst;
            state.SetIterationTime(seconds);
        }
        state.counters["gui_ms"] = median(guiTimes) * 1000.0;
        state.counters["direct_ms"] = median(directTimes) * 1000.0;
        state.counters["ratio_gui_to_direct"] = median(directTimes) > 0.0 ? median(guiTimes) / median(directTimes) : 0.0;
        state.counters["glyphs"] = double(scene.glyphs);
    }
    service.shutdown(env.core());
    queue->clear();
}

BENCHMARK(BM_CreationScreenFrameGL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
