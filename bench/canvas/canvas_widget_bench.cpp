// The canvas widget on the GUI tests' capturing renderer.
//
// BM_CleanWidgetFrameAgainstOneRectangle: a widget frame whose render cache is clean against
// drawing the cache's texture over the same client rectangle with one brush rectangle. One
// call takes about a microsecond, so each sample times 200 calls of a side.
// "ratio" = rectangle median / frame median (goal: at least 1 / 1.1).
//
// BM_WheelZoomStepAgainstCanvasRender: one wheel step of the widget (zoom in and out in turn)
// with the frame that re-renders its cache at twice the widget's size, against Canvas::render of
// the same 500-element canvas into a texture of that size. "ratio" = render median / step
// median (goal: at least 1 / 1.2).
//
// The renderer keeps every draw; after each round, untimed, the two sides' draws are compared
// and a difference stops the benchmark (support/Check.h).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Check.h"
#include "support/GuiTestSupport.h"
#include "ZylGraphics/Brush/Brush.h"
#include "ZylInterface/CanvasWidget.h"
#include "ZylInterface/Rectangle2D.h"
#include "ZylInterface/ZylInterfaceExtension.h"

using namespace ZylInterface;
using ZylEngine::Math::Color;
using ZylEngine::Math::Matrix;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace {

GuiTest::GuiEnvironment* gEnv = nullptr;

/// The draws of the side timed before the current one: each side's draws are kept apart.
std::vector<BrushTest::Draw> gEarlierDraws;

void clearDraws()
{
    gEarlierDraws = std::move(gEnv->renderer().draws);
    gEnv->renderer().draws.clear();
}

/// "" when both lists hold the same draws (vertices, texture and technique), else the first
/// difference.
std::string compareDraws(const std::vector<BrushTest::Draw>& ours, const std::vector<BrushTest::Draw>& peer)
{
    if (ours.size() != peer.size())
        return ZylBench::differs("draws", ours.size(), peer.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const BrushTest::Draw& a = ours[i];
        const BrushTest::Draw& b = peer[i];
        if (a.texture != b.texture || a.technique != b.technique || a.vertices.size() != b.vertices.size())
            return "draw " + std::to_string(i) + " differs in its texture, technique or vertex count";
        for (size_t v = 0; v < a.vertices.size(); ++v) {
            const BrushTest::Vertex& p = a.vertices[v];
            const BrushTest::Vertex& q = b.vertices[v];
            if (p.x != q.x || p.y != q.y || p.u != q.u || p.v != q.v || p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a)
                return "draw " + std::to_string(i) + " differs at vertex " + std::to_string(v);
        }
    }
    return {};
}

/// Ours and the peer's draws of the round just timed: the earlier side's were set aside, the
/// later side's are the renderer's (ours runs first in even rounds).
std::string compareRound(size_t round)
{
    const auto& later = gEnv->renderer().draws;
    return round % 2 == 0 ? compareDraws(gEarlierDraws, later) : compareDraws(later, gEarlierDraws);
}

/// A GUI environment with the canvas library, a window of 800 x 600 filled by a canvas widget
/// showing 500 filled rectangles.
struct Setup {
    Setup()
    {
        gEnv = &env;
        std::filesystem::create_directories(env.folder() / "shaders");
        std::ofstream(env.folder() / "shaders" / "canvas.shader") << "# empty\n";
        ZylGraphics2Library_Initialize(env.core());
        window = env.window(0, 0, 800, 600, false);
        widget = dynamic_cast<CanvasWidget*>(window->createWidget(CanvasWidget::getClassNameStatic()));
        widget->setBorderVisible(false);
        widget->setSize(window->getClientRectangle().getSize());
        canvas = new Canvas();
        const std::string layer = canvas->addLayer(nullptr, "", "");
        RefPointer<FillStyle> fill(new FillStyle());
        fill->addFillStyleRenderer(new SolidFillRenderer(), "");
        for (int i = 0; i < 500; ++i) {
            auto* rectangle = new Rectangle2D();
            const float x = float(i % 25) * 20.0f - 250.0f, y = float(i / 25) * 20.0f - 200.0f;
            rectangle->setRectangle(Rectangle(x, y, x + 15.0f, y + 15.0f));
            rectangle->setFillStyleCustom(fill.get());
            canvas->getLayer(layer)->addElement(rectangle);
        }
        widget->setCanvas(canvas.get());
        widget->onDraw(brush);
    }
    ~Setup() { gEnv = nullptr; }

    GuiTest::GuiEnvironment env;
    RefPointer<ZylGUI::Window> window;
    CanvasWidget* widget = nullptr;
    RefPointer<Canvas> canvas;
    ZylGraphics::Brush brush;
};

void BM_CleanWidgetFrameAgainstOneRectangle(benchmark::State& state)
{
    Setup setup;
    CanvasRenderCache* cache = setup.widget->getRenderCache();
    const Rectangle client = setup.widget->getClientRectangle();
    auto frame = [&] { setup.widget->onDraw(setup.brush); };
    auto rectangle = [&] {
        setup.brush.setColor(Color(1, 1, 1, 1));
        setup.brush.setBlendMode(ZylGraphics::BrushBlendNone);
        setup.brush.setTexture(cache->getTexture());
        setup.brush.setFilterMode(ZylGraphics::BrushFilterLinear);
        setup.brush.drawRectangle(client, Rectangle(0, 0, 1, 1), true, 0.0f);
        setup.brush.setTexture(nullptr);
    };
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    options.batch = 200;
    options.between = &clearDraws;
    // The clean frame draws exactly the cache's texture over the client rectangle.
    size_t round = 0;
    ZylBench::checkedInterleave(state, frame, rectangle, [&] { return compareRound(round++); }, options);
}
BENCHMARK(BM_CleanWidgetFrameAgainstOneRectangle)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_WheelZoomStepAgainstCanvasRender(benchmark::State& state)
{
    Setup setup;
    CanvasRenderCache* cache = setup.widget->getRenderCache();
    const Vector2 size = cache->getTextureSize();
    float direction = 1.0f;
    auto step = [&] {
        setup.widget->doScale(direction);
        direction = -direction;
        setup.widget->onDraw(setup.brush);
    };
    auto render = [&] {
        Matrix view;
        setup.widget->buildTransformMatrix(view);
        // What the cache's own render does: cleared, not rebuilt, at the interface scale.
        setup.canvas->render(cache->getTexture(), view, 1.0f / setup.widget->getScale(), setup.brush, {}, {}, {}, {},
                             false, true);
    };
    ZylBench::Options options;
    options.clock = ZylBench::Clock::ThreadCpu;
    options.between = &clearDraws;
    // The step re-renders the whole canvas into its cache, as the render does, and then shows
    // it: its draws begin with as many draws of the same sizes and textures as the render's.
    size_t round = 0;
    const auto check = [&]() -> std::string {
        const auto& later = gEnv->renderer().draws;
        const bool stepFirst = round++ % 2 == 0;
        const auto& stepped = stepFirst ? gEarlierDraws : later;
        const auto& rendered = stepFirst ? later : gEarlierDraws;
        if (rendered.empty() || stepped.size() < rendered.size())
            return ZylBench::differs("draws, step and render", stepped.size(), rendered.size());
        for (size_t i = 0; i < rendered.size(); ++i)
            if (stepped[i].vertices.size() != rendered[i].vertices.size() || stepped[i].texture != rendered[i].texture)
                return "draw " + std::to_string(i) + " of the step and the render differ in size or texture";
        return {};
    };
    ZylBench::checkedInterleave(state, step, render, check, options);
    state.counters["target_width"] = size.x;
}
BENCHMARK(BM_WheelZoomStepAgainstCanvasRender)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

ZYL_BENCHMARK_MAIN();
