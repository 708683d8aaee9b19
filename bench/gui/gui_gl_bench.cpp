// The creation-screen-like frame of gui_bench on the Direct3D 9 renderer over headless OpenGL
// (Mesa): through the GUI against the same content by direct brush calls, in one loop with their
// order alternating, each frame finished on the GPU before its time is taken.

#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <GL/gl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../support/Check.h"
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

// Large enough for the whole window grid, which ends at 787 x 589.
constexpr int kWidth = 800, kHeight = 600;

/// The back buffer's pixels (X8R8G8B8 rows).
std::vector<uint8_t> readBackBuffer(ZylD3D9Renderer::D3D9Renderer& renderer)
{
    // GetRenderTargetData needs a system memory surface of the render target's size and format, so
    // the pixels go through this copy. Any failure leaves the result empty, which the caller
    // counts as a difference.
    IDirect3DSurface9* copy = nullptr;
    renderer.getDevice()->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    std::vector<uint8_t> bytes;
    if (!copy)
        return bytes;
    D3DLOCKED_RECT locked{};
    if (renderer.getDevice()->GetRenderTargetData(renderer.getBackBuffer(), copy) == D3D_OK &&
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        bytes.resize(size_t(kWidth) * kHeight * 4);
        // Copied row by row because the surface's pitch may be larger than the 3200 bytes of a
        // packed row.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&bytes[size_t(y) * kWidth * 4], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        copy->UnlockRect();
    }
    copy->Release();
    return bytes;
}

void BM_CreationScreenFrameGL(benchmark::State& state)
{
    RendererTest::Environment env{ZylD3D9::Backend::OpenGL};
    RefPointer<ZylGraphics::Texture> white =
        GuiTest::startGuiOnRenderer(env, kWidth, kHeight, ZYL_SOURCE_DIR, ZYL_BINARY_DIR);
    RefPointer<ZylGraphics::RenderQueue> queue(new ZylGraphics::RenderQueue());
    // The loop clears the buffer itself, before the clock starts, so the GUI side must not clear
    // again inside its timed part.
    queue->setClearBuffer(false);
    ZylGUI::ZylGUILibrary_Initialize(env.core());
    auto& service = dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService"));
    GuiManager& gui = *service.getGui("Default");
    gui.setPointerSource(nullptr);
    // Set before build creates the windows and before the theme is fetched below.
    env.resources().setDefaultResource("Theme", "core/themes/serkala2.theme");
    {
        // The enclosing block releases the scene's windows and the brush before the service is
        // shut down after the loop.
        Scene scene = build(gui);
        RefPointer<ZylGraphics::Brush> brush(new ZylGraphics::Brush());
        Theme* theme = gui.getTheme();
        // Mended: without the generated media the theme has no fonts, and the direct side drew
        // text with a null font and crashed; now the benchmark stops and says so.
        if (!theme || !theme->getFont("") || !theme->getFont("WindowTitle")) {
            ZylBench::fail(state, "the theme or its fonts did not load (is the generated GUI media built?)");
            service.shutdown(env.core());
            queue->clear();
            return;
        }
        auto finish = reinterpret_cast<void (*)()>(eglGetProcAddress("glFinish"));
        auto& renderer = env.renderer();
        std::vector<double> guiTimes, directTimes;
        std::vector<uint8_t> guiPicture, directPicture;
        bool guiFirst = true;
        for (auto _ : state) {
            double seconds = 0.0;
            for (int pass = 0; pass < 2; ++pass) {
                // With guiFirst true, pass 0 is the GUI and pass 1 the direct side; with it false
                // the two swap.
                const bool throughGui = (pass == 0) == guiFirst;
                // Both sides start from the same black back buffer. Blended drawing depends on
                // what lies beneath, so leftovers of the previous pass would spoil the comparison.
                renderer.setRenderTarget(0, nullptr, 0, true);
                renderer.setClearColor(Color(0, 0, 0, 1));
                renderer.clear(ZylGraphics::ClearColor);
                // Waits for the clear to complete, so that its cost stays out of the measured
                // time.
                finish();
                const auto begin = std::chrono::steady_clock::now();
                if (throughGui)
                    queue->process(renderer);
                else
                    drawDirect(*brush, scene, theme);
                // Drawing calls may return before the GPU is done; waiting here puts the GPU's
                // work into the measured time.
                finish();
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                seconds += elapsed;
                (throughGui ? guiTimes : directTimes).push_back(elapsed);
                // Untimed: the frame's picture.
                (throughGui ? guiPicture : directPicture) = readBackBuffer(renderer);
            }
            guiFirst = !guiFirst;
            // The iteration's time is the sum of both passes, without the clears, the read-backs
            // and the comparison.
            state.SetIterationTime(seconds);
            // Both drew the same picture.
            if (guiPicture.empty() || guiPicture != directPicture) {
                // An empty picture is caught first because two failed read-backs would otherwise
                // compare equal. With nothing comparable, all 480000 pixels count as differing;
                // otherwise each group of four bytes counts at most once.
                size_t differing = 0;
                if (guiPicture.empty() || guiPicture.size() != directPicture.size())
                    differing = size_t(kWidth) * kHeight;
                else
                    for (size_t i = 0; i < guiPicture.size(); i += 4)
                        differing += std::memcmp(&guiPicture[i], &directPicture[i], 4) != 0;
                ZylBench::fail(state, "the GUI's frame and the direct one differ in " + std::to_string(differing) + " pixels");
                // Leaves only the loop, so the counters are still set and the shutdown below still
                // runs.
                break;
            }
        }
        state.counters["gui_ms"] = median(guiTimes) * 1000.0;
        state.counters["direct_ms"] = median(directTimes) * 1000.0;
        // Above 1 means the GUI took longer than the direct calls; 0 stands for no usable direct
        // time.
        state.counters["ratio_gui_to_direct"] = median(directTimes) > 0.0 ? median(guiTimes) / median(directTimes) : 0.0;
        state.counters["glyphs"] = double(scene.glyphs);
    }
    service.shutdown(env.core());
    queue->clear();
}

// The two seconds are counted in the manual times set above, so a run lasts longer on the clock.
BENCHMARK(BM_CreationScreenFrameGL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

ZYL_BENCHMARK_MAIN();
