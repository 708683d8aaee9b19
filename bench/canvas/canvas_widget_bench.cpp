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

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "Interleaved.h"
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

void clearDraws() { gEnv->renderer().draws.clear(); }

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
    ZylBench::interleave(state, frame, rectangle, options);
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
    ZylBench::interleave(state, step, render, options);
    state.counters["target_width"] = size.x;
}
BENCHMARK(BM_WheelZoomStepAgainstCanvasRender)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
