// Brush throughput on the recording renderer: glyphs written into the brush's dynamic buffer
// and submitted in batches of 256, and a GUI-like frame of 5,000 glyphs and 300 rectangles
// with its draw-call count. The recording renderer keeps no vertex copies, so the time is the
// brush's own work: coordinate mapping, vertex writes and batch submission. Every glyph and
// rectangle timed must have been drawn; otherwise the benchmark stops and the program exits with
// status 1.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "RecordingRenderer.h"
#include "support/Check.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylGraphics/Shading/Shader.h"

using namespace ZylGraphics;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
namespace fs = std::filesystem;

namespace {

class DrawCounter : public RecordingTest::RecordingRenderer {
public:
    void render(const RenderOp& op) override
    {
        ++draws;
        triangles += op.getPrimitiveCount();
    }
    using RecordingTest::RecordingRenderer::render;
    long draws = 0;
    long triangles = 0;
};

/// A core with the recording device objects, an empty brush shader file and a default texture.
class Setup {
public:
    Setup()
    {
        folder = fs::temp_directory_path() / ("zyl-brush-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "core" / "shaders");
        std::ofstream(folder / "core" / "shaders" / "gui_brush.shader") << "# empty\n";
        ZylEngine::Services::ClassFactory::Get().addClass<Shader>("Shader", "RefCounted,Resource");
        base.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("Bench", folder.string()));
        renderer = new DrawCounter();
        DisplayMode mode;
        mode.width = 1280;
        mode.height = 720;
        renderer->open(mode, "Bench", nullptr, false, ZylEngine::Math::Vector2(), false, false);
        atlas = new RecordingTest::RecordingTexture();
        atlas->initialize(512, 512, 1, 0, PixelFormat::Default, Texture::TextureType2D);
        base.resources().setDefaultResource("Texture", atlas.get());
    }
    ~Setup()
    {
        atlas.release();
        renderer.release();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    RecordingTest::RecordingEnvironment base;
    fs::path folder;
    ZylEngine::Tools::RefPointer<DrawCounter> renderer;
    ZylEngine::Tools::RefPointer<Texture> atlas;
};

void BM_GlyphBatch(benchmark::State& state)
{
    Setup setup;
    Brush brush;
    const int glyphs = int(state.range(0));
    const Rectangle cell(0, 0, 8, 14);
    setup.renderer->draws = 0;
    setup.renderer->triangles = 0;
    for (auto _ : state) {
        brush.setTexture(setup.atlas);
        brush.beginGlyphs();
        for (int i = 0; i < glyphs; ++i) {
            const float x = float(i % 150) * 8.5f;
            const float y = float(i / 150) * 15.0f;
            brush.addGlyph(Rectangle(x, y, x + 8, y + 14), cell, false, true);
        }
        brush.endGlyphs();
        setup.renderer->clearCalls();
    }
    // Every glyph was drawn (two triangles each), in batches of at most 256.
    const long frames = long(state.iterations());
    if (ZylBench::expectValue(state, "triangles drawn", setup.renderer->triangles, frames * glyphs * 2))
        ZylBench::expectValue(state, "batches drawn", setup.renderer->draws,
                              frames * ((glyphs + Brush::MaxGlyphs - 1) / Brush::MaxGlyphs));
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_GlyphBatch)->Arg(256)->Arg(5000);

void BM_GuiFrame(benchmark::State& state)
{
    Setup setup;
    Brush brush;
    setup.renderer->draws = 0;
    setup.renderer->triangles = 0;
    for (auto _ : state) {
        brush.begin();
        for (int panel = 0; panel < 300; ++panel) {
            const float x = float(panel % 20) * 60.0f;
            const float y = float(panel / 20) * 45.0f;
            brush.setColor(Color(0.2f, 0.3f, 0.4f, 0.9f));
            brush.drawRectangle(Rectangle(x, y, x + 56, y + 40), Rectangle(0, 0, 1, 1), true, 0.0f);
        }
        brush.setTexture(setup.atlas);
        brush.setColor(Color(1, 1, 1, 1));
        brush.beginGlyphs();
        for (int i = 0; i < 5000; ++i) {
            const float x = float(i % 150) * 8.5f;
            const float y = float(i / 150) * 15.0f;
            brush.addGlyph(Rectangle(x, y, x + 8, y + 14), Rectangle(0, 0, 8, 14), false, true);
        }
        brush.endGlyphs();
        brush.end();
        setup.renderer->clearCalls();
    }
    // Every rectangle and glyph was drawn, two triangles each.
    ZylBench::expectValue(state, "triangles drawn", setup.renderer->triangles, long(state.iterations()) * (300 + 5000) * 2);
    state.SetItemsProcessed(state.iterations() * 5000);
    state.counters["draws_per_frame"] = double(setup.renderer->draws) / double(state.iterations());
}
BENCHMARK(BM_GuiFrame);

} // namespace

ZYL_BENCHMARK_MAIN();
