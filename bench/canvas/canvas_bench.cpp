// Canvas drawing on the recording renderer, which keeps no vertex copies: the time is the
// canvas's own work (geometry, buffers, materials, draw calls) against the brush or a plain loop
// doing the same drawing.
//
// BM_StrokeRebuildAgainstBrushBatch: an element stroked by an 800-point airbrush line (about
// 19,000 vertices) rebuilt and drawn, against the same triangles through the brush's triangle
// batch. "ratio" = brush median / canvas median: the canvas's vertices per second as a share of
// the brush's (goal: at least 0.5).
//
// BM_CleanCanvasAgainstPlainLoop: Canvas::render of a clean canvas of 500 filled rectangles
// against its cached operations drawn in a plain loop. "ratio" = loop median / render median
// (goal: at least 1 / 1.2).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Interleaved.h"
#include "RecordingRenderer.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylInterface/AirbrushLineStyleRenderer.h"
#include "ZylInterface/Canvas.h"
#include "ZylInterface/Rectangle2D.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
namespace fs = std::filesystem;

namespace {

class DrawCounter : public RecordingTest::RecordingRenderer {
public:
    void render(const ZylGraphics::RenderOp& op) override
    {
        ++draws;
        vertices += op.vertexCount;
    }
    using RecordingTest::RecordingRenderer::render;
    long draws = 0;
    long vertices = 0;
};

/// A core with the recording device objects, empty brush and canvas shader files and a default
/// texture; the renderer's call log is emptied between samples.
class Setup {
public:
    Setup()
    {
        folder = fs::temp_directory_path() / ("zyl-canvas-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "core" / "shaders");
        fs::create_directories(folder / "shaders");
        std::ofstream(folder / "core" / "shaders" / "gui_brush.shader") << "# empty\n";
        std::ofstream(folder / "shaders" / "canvas.shader") << "# empty\n";
        ZylEngine::Services::ClassFactory::Get().addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
        base.resources().addSource(new ZylEngine::IO::FileResourceManagerSource("Bench", folder.string()));
        renderer = new DrawCounter();
        ZylGraphics::DisplayMode mode;
        mode.width = 1280;
        mode.height = 720;
        renderer->open(mode, "Bench", nullptr, false, Vector2(), false, false);
        white = new RecordingTest::RecordingTexture();
        white->initialize(4, 4, 1, 0, ZylGraphics::PixelFormat::Default, ZylGraphics::Texture::TextureType2D);
        base.resources().setDefaultResource("Texture", white.get());
    }
    ~Setup()
    {
        white.release();
        renderer.release();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void clearLog()
    {
        RecordingTest::currentLog()->clear();
        if (ZylGraphics::BufferManager* buffers = ZylGraphics::BufferManager::GetPointer())
            buffers->flush();
    }

    RecordingTest::RecordingEnvironment base;
    fs::path folder;
    RefPointer<DrawCounter> renderer;
    RefPointer<ZylGraphics::Texture> white;
};

/// An element that strokes an open line through its points with its line style.
class StrokeElement : public Rectangle2D {
public:
    std::vector<Point2D> points;

protected:
    void onBuildRenderOperations(const LineStyleMap& lineStyles, LineStyle* defaultLineStyle, const FillStyleMap&,
                                 FillStyle*, CanvasResourceProvider* provider) override
    {
        if (LineStyle* style = getLineStyle(lineStyles, defaultLineStyle, provider))
            buildLineStyle(*style, points, false, false, false, std::string(), "0");
    }
};

void BM_StrokeRebuildAgainstBrushBatch(benchmark::State& state)
{
    Setup setup;
    RefPointer<StrokeElement> element(new StrokeElement());
    for (int i = 0; i < 800; ++i) {
        const float x = float(i) * 1.5f;
        element->points.emplace_back(Vector2(x, 300.0f + 100.0f * std::sin(x * 0.02f)), 4.0f,
                                     Color(0.2f, 0.3f, 0.9f, 1.0f), Point2D::FreeHandle);
    }
    RefPointer<LineStyle> style(new LineStyle());
    style->addLineStyleRenderer(new AirbrushLineStyleRenderer(), "airbrush");
    element->setLineStyleCustom(style.get());
    const LineStyleMap lineStyles;
    const FillStyleMap fillStyles;
    element->buildRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr);

    // The brush side draws exactly the triangles the canvas built.
    struct Vertex {
        float x, y, z, r, g, b, a, u, v;
    };
    std::vector<Vertex> vertices;
    for (const auto& operation : element->getRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr)) {
        auto* buffer = dynamic_cast<RecordingTest::RecordingVertexBuffer*>(operation->getVertexBuffer());
        const auto* first = reinterpret_cast<const Vertex*>(buffer->data.data());
        vertices.insert(vertices.end(), first, first + buffer->data.size() / sizeof(Vertex));
    }
    ZylGraphics::Brush brush;
    const Matrix view(true);
    auto canvasSide = [&] {
        element->buildRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr);
        for (const auto& operation : element->getRenderOperations(lineStyles, nullptr, fillStyles, nullptr, nullptr))
            operation->render(view);
    };
    auto brushSide = [&] {
        brush.beginTriangles();
        for (const Vertex& v : vertices)
            brush.addTriangleVertex(Vector2(v.x, v.y), Vector2(v.u, v.v), Color(v.r, v.g, v.b, v.a));
        brush.endTriangles();
    };
    ZylBench::Options options;
    options.between = &Setup::clearLog;
    ZylBench::interleave(state, canvasSide, brushSide, options);
    state.counters["vertices"] = double(vertices.size());
}
BENCHMARK(BM_StrokeRebuildAgainstBrushBatch)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_CleanCanvasAgainstPlainLoop(benchmark::State& state)
{
    Setup setup;
    RefPointer<Canvas> canvas(new Canvas());
    const std::string layer = canvas->addLayer(nullptr, "", "");
    RefPointer<FillStyle> fill(new FillStyle());
    fill->addFillStyleRenderer(new SolidFillRenderer(), "");
    for (int i = 0; i < 500; ++i) {
        auto* rectangle = new Rectangle2D();
        rectangle->setRectangle(Rectangle(float(i % 25) * 20.0f, float(i / 25) * 20.0f, float(i % 25) * 20.0f + 15.0f,
                                          float(i / 25) * 20.0f + 15.0f));
        rectangle->setFillStyleCustom(fill.get());
        canvas->getLayer(layer)->addElement(rectangle);
    }
    ZylGraphics::Brush brush;
    const Matrix view(true);
    canvas->render(nullptr, view, 1.0f, brush, {}, {}, {}, {}, false, false);
    RenderOperationList cached;
    canvas->getLayer(layer)->getRenderOperations(cached, brush, *canvas, view, 1.0f, {}, {}, false);

    auto canvasSide = [&] { canvas->render(nullptr, view, 1.0f, brush, {}, {}, {}, {}, false, false); };
    auto loopSide = [&] {
        for (const auto& operation : cached)
            operation->render(view);
    };
    ZylBench::Options options;
    options.between = &Setup::clearLog;
    ZylBench::interleave(state, canvasSide, loopSide, options);
    state.counters["operations"] = double(cached.size());
}
BENCHMARK(BM_CleanCanvasAgainstPlainLoop)->Iterations(400)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
