// The canvas widget in a window of the GUI layer, fed real input messages through the input
// manager, and the library's registrations.
#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylInput/InputDevice.h"
#include "ZylInterface/CanvasWidget.h"
#include "ZylInterface/Spline2D.h"
#include "ZylInterface/ZylInterfaceExtension.h"

using namespace ZylInterface;
using GuiTest::Recorder;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

namespace {

// Used for the expected rotations below: one wheel notch with Alt turns the canvas by Pi / 32, and
// the turn stops at -Pi.
constexpr float Pi = 3.14159265358979f;

/// A keyboard whose held modifiers the test sets.
class HeldModifiers : public ZylInput::InputDevice {
public:
    void open() override {}
    void close() override {}
    void tick() override {}
    void flushEvents() override {}
    // The test writes mods directly before it turns the wheel. The values it uses are 0 for
    // zooming, 4 for rotating and 1 for handing the wheel to the tools.
    int getMods() override { return mods; }
    int mods = 0;
};

// Members are built in the order they are declared, so env exists before the constructor body uses
// it, and they are destroyed in reverse, so window lets go of its reference while env is still
// alive. Keep env first.
class CanvasWidgetTest : public ::testing::Test {
protected:
    CanvasWidgetTest()
    {
        // The canvas's material names this shader; an empty one will do on the recorder.
        std::filesystem::create_directories(env.folder() / "shaders");
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so the shader is complete on disk before the library is initialised and the widget
        // created.
        std::ofstream(env.folder() / "shaders" / "canvas.shader") << "# empty\n";
        env.input().addInputDevice(keyboard.get());
        ZylGraphics2Library_Initialize(env.core());
        // A window of 800 x 400 client units at (0, 0), filled by the widget.
        window = env.window(0, 0, 800, 400, false);
        // Creation goes by class name, so it has to come after the library's initialisation, which
        // registers that class.
        widget = dynamic_cast<CanvasWidget*>(window->createWidget(CanvasWidget::getClassNameStatic()));
        widget->setBorderVisible(false);
        widget->setSize(window->getClientRectangle().getSize());
        // The recorder logs these nine events in the order they are raised. A test that indexes
        // the log or counts entries clears it first, so that earlier moves and gestures do not
        // count.
        for (const char* name : {"onPan", "onZoom", "onRotate", "onToolModeMousePressed", "onToolModeMouseReleased",
                                 "onToolModeMouseMotion", "onToolModeMouseScrolled", "onToolModeKeyPressed",
                                 "onToolModeKeyReleased"})
            recorder.watch(widget, name);
    }
    Vector2 client() const { return widget->getClientRectangle().getSize(); }

    GuiTest::GuiEnvironment env;
    RefPointer<HeldModifiers> keyboard{new HeldModifiers()};
    RefPointer<ZylGUI::Window> window;
    CanvasWidget* widget = nullptr;
    Recorder recorder;
};

} // namespace

TEST_F(CanvasWidgetTest, ZoomAndRotationFollowTheWheelAboutThePointer)
{
    ASSERT_NE(widget, nullptr);
    // The upper limit of the zoom is 20, so 25 is cut to 20 and the scale becomes 1.222222 to the
    // power 20.
    widget->setZoom(25);
    EXPECT_EQ(widget->getZoom(), 20.0f);
    EXPECT_FLOAT_EQ(widget->getScale(), std::pow(1.222222f, 20.0f));
    widget->setZoom(-3);
    // Below zero the base is 0.8 instead: three steps out give 0.8 * 0.8 * 0.8 = 0.512.
    EXPECT_FLOAT_EQ(widget->getScale(), 0.512f);
    widget->setZoom(0);
    EXPECT_TRUE(recorder.log.empty()) << "programmatic changes raise nothing";

    // The pointer's canvas point stays where it is while the wheel zooms.
    const Vector2 pointer(600, 100);
    env.moveTo(pointer.x, pointer.y);
    // The pointer is 200 to the right of the view's centre and 100 above it. That distance
    // matters: at the centre itself, a zoom that ignored the pointer would pass as well.
    const Vector2 before = widget->convertClientToCanvasSpace(pointer);
    for (int i = 0; i < 6; ++i)
        env.wheel(-1);
    // Each notch moves the zoom by one, from 0 to -6, and raises one onZoom that carries the new
    // zoom as its first value.
    EXPECT_EQ(widget->getZoom(), -6.0f);
    EXPECT_EQ(recorder.count("onZoom"), 6u);
    EXPECT_EQ(recorder.log.back().values[0].getFloat(), -6.0f);
    const Vector2 after = widget->convertClientToCanvasSpace(pointer);
    EXPECT_NEAR(after.x, before.x, 1e-2);
    EXPECT_NEAR(after.y, before.y, 1e-2);

    // With Alt: rotation instead, stopping at -pi but still reporting.
    keyboard->mods = 4;
    // Drops the six zoom entries, so the log from here on holds what the modified wheel raises.
    recorder.clear();
    for (int i = 0; i < 6; ++i)
        env.wheel(-1);
    EXPECT_NEAR(widget->getRotation(), -6 * Pi / 32, 1e-5);
    EXPECT_EQ(widget->getZoom(), -6.0f);
    // 46 notches in all would be 46 * Pi / 32, about 4.5. The limit of -Pi is reached at the 32nd,
    // which is the 26th of this loop, and the last 14 change nothing yet still raise onRotate,
    // hence the count of 46.
    for (int i = 0; i < 40; ++i)
        env.wheel(-1);
    EXPECT_NEAR(widget->getRotation(), -Pi, 1e-5);
    EXPECT_EQ(recorder.count("onRotate"), 46u);
    // With Shift: handed to the tools.
    keyboard->mods = 1;
    env.wheel(1);
    EXPECT_EQ(recorder.log.back().name, "onToolModeMouseScrolled");
    // The second value is the wheel step as it was sent, here 1.
    EXPECT_EQ(recorder.log.back().values[1].getInteger(), 1);
}

TEST_F(CanvasWidgetTest, FitPanAndToolCallbacks)
{
    ASSERT_EQ(client(), Vector2(800, 400));
    // A rotation and a pan are set first so that the fit has something to undo. The conversions
    // further down, made without resetting either, show that both are back at zero.
    widget->setRotation(1.0f);
    widget->setPan(Vector2(5, 5));
    widget->fitCanvasToView();
    EXPECT_FLOAT_EQ(widget->getScale(), 0.5f);
    // The zoom is derived back from the scale: ln 0.5 / ln 0.8 = -3.106, so a fit can land between
    // whole wheel steps.
    EXPECT_NEAR(widget->getZoom(), -3.106f, 1e-3);
    // Unlike setZoom, the fit reports what it changes, in the order rotation, zoom, pan.
    ASSERT_EQ(recorder.names(), (std::vector<std::string>{"onRotate", "onZoom", "onPan"}));
    recorder.clear();

    // Client and canvas: origin at the centre, y up, and exact inverses.
    widget->setZoom(0);
    EXPECT_EQ(widget->convertClientToCanvasSpace(Vector2(400, 200)), Vector2(0, 0));
    // From the centre (400, 200) the point is 500 - 400 = 100 to the right and 200 - 100 = 100 up,
    // since client y runs downwards and canvas y upwards.
    EXPECT_EQ(widget->convertClientToCanvasSpace(Vector2(500, 100)), Vector2(100, 100));
    widget->setRotation(0.3f);
    widget->setZoom(2);
    // A rotation and a scale of about 1.49 are both in force here, so the two conversions have to
    // undo the steps in opposite order to get back to the start. The tolerance allows for float
    // rounding.
    for (const Vector2& point : {Vector2(10, 20), Vector2(799, 1), Vector2(400, 200)}) {
        const Vector2 back = widget->convertCanvasToClientSpace(widget->convertClientToCanvasSpace(point));
        EXPECT_NEAR(back.x, point.x, 1e-2);
        EXPECT_NEAR(back.y, point.y, 1e-2);
    }
    // Back to a plain view, so that one client unit is one canvas unit and the drag below can be
    // checked with round numbers.
    widget->setRotation(0);
    widget->setZoom(0);

    // A middle drag pans and tells no tool; a left press does, with the canvas point.
    env.moveTo(400, 200);
    // Cleared after the pointer has been placed, because a move without a button is itself
    // reported to the tools.
    recorder.clear();
    env.press(400, 200, 2);
    env.moveTo(500, 200);
    env.release(500, 200, 2);
    EXPECT_EQ(recorder.count("onPan"), 1u);
    EXPECT_EQ(recorder.count("onToolModeMousePressed") + recorder.count("onToolModeMouseReleased") +
                  recorder.count("onToolModeMouseMotion"),
              0u);
    // The pointer went from x 400 to 500, and the pan takes over that distance of 100.
    EXPECT_NEAR(widget->getPan().x, 100.0f, 1e-3);
    EXPECT_EQ(widget->convertClientToCanvasSpace(Vector2(500, 200)), Vector2(0, 0)) << "the content moved with it";
    // With the middle button up again, the same kind of move reaches the tools. It also puts the
    // pointer where the left press follows, so the press is the one entry in the cleared log.
    env.moveTo(500, 100);
    EXPECT_EQ(recorder.log.back().name, "onToolModeMouseMotion");
    recorder.clear();
    env.press(500, 100, 0);
    ASSERT_EQ(recorder.log.size(), 1u);
    EXPECT_EQ(recorder.log[0].name, "onToolModeMousePressed");
    EXPECT_EQ(recorder.log[0].values[0].getInteger(), 0);
    EXPECT_EQ(recorder.log[0].values[1].getVector2(), Vector2(500, 100));
    // The values are the button, the client point and the canvas point. With the pan of 100, the
    // canvas point is 500 - 400 - 100 = 0 across and 200 - 100 = 100 up.
    EXPECT_EQ(recorder.log[0].values[2].getVector2(), Vector2(0, 100));
    env.release(500, 100, 0);
    EXPECT_EQ(recorder.count("onToolModeMouseReleased"), 1u);
    env.tap(30);
    EXPECT_EQ(recorder.count("onToolModeKeyPressed"), 1u);
    EXPECT_EQ(recorder.count("onToolModeKeyReleased"), 1u);
}

TEST_F(CanvasWidgetTest, DrawsItsCacheAndNothingWithoutACanvas)
{
    env.draw();
    // The second draw is the one measured, and its size is the baseline for a widget that has no
    // canvas.
    const size_t empty = env.draw().size();
    RefPointer<Canvas> canvas(new Canvas());
    widget->setCanvas(canvas.get());
    ASSERT_NE(widget->getRenderCache(), nullptr);
    // The cache has twice the client size in each direction: 2 * 800 by 2 * 400.
    EXPECT_EQ(widget->getRenderCache()->getTextureSize(), Vector2(1600, 800));
    window->flagDirty();
    const size_t first = env.draw().size();
    EXPECT_GT(first, empty);
    // Flagging the widget asks for it to be drawn again but leaves its cached canvas image valid,
    // which is why the next draw adds a single entry to the baseline.
    widget->flagDirty();
    window->flagDirty();
    EXPECT_EQ(env.draw().size(), empty + 1) << "a clean cache is drawn as one rectangle, without a canvas pass";

    // A zero size keeps the view's unit and aspect.
    widget->setZoom(0);
    // The expected point is the same as at 800 x 400, so the conversion goes on using that view
    // instead of dividing by a size of zero.
    widget->setSize(0, 0);
    EXPECT_EQ(widget->convertClientToCanvasSpace(Vector2(500, 100)), Vector2(100, 100));
}

TEST_F(CanvasWidgetTest, BorderAndGridOverlays)
{
    const Rectangle area(0, 0, 100, 50);
    // The second colour has an alpha of 0 here and adds no vertices. At 0.5 it adds as many as the
    // border has, which doubles the count.
    widget->setBorderEnabled(true, area, Color(1, 0, 0, 1), Color(0, 0, 0, 0), 2);
    const int borderOnly = widget->getBorderOperation()->getRenderOp().vertexCount;
    widget->setBorderEnabled(true, area, Color(1, 0, 0, 1), Color(0, 0, 0, 0.5f), 2);
    EXPECT_EQ(widget->getBorderOperation()->getRenderOp().vertexCount, 2 * borderOnly);
    widget->setBorderEnabled(false, area, Color(), Color(), 0);
    EXPECT_EQ(widget->getBorderOperation(), nullptr);

    // 4.7 is cut to 4 divisions, which need 5 lines in each of 2 directions, at 6 vertices for the
    // two triangles of a line: 60.
    widget->setGridEnabled(true, area, 0, 4.7f, Color(), Color(1, 1, 1, 1), 1);
    const int four = widget->getGridOperation()->getRenderOp().vertexCount;
    EXPECT_EQ(four, 5 * 2 * 6) << "five lines each way";
    widget->setGridEnabled(true, area, 2, 4, Color(), Color(1, 1, 1, 1), 1);
    // The third argument adds a second set of lines: 2 divisions make 3 lines each way, so 3 * 2 *
    // 6 = 36 more vertices, 96 together.
    EXPECT_EQ(widget->getGridOperation()->getRenderOp().vertexCount, four + 3 * 2 * 6);
    // Less than one whole division gives an operation without vertices, not a null one. NaN is
    // listed separately because it compares false with any number, so a plain "less than one"
    // check would let it through.
    for (float divisions : {0.0f, 0.5f, -3.0f, std::nanf("")}) {
        widget->setGridEnabled(true, area, 0, divisions, Color(), Color(1, 1, 1, 1), 1);
        EXPECT_EQ(widget->getGridOperation()->getRenderOp().vertexCount, 0) << divisions;
    }
}

TEST(CanvasLibrary, RegistersItsClassesAndWidget)
{
    GuiTest::GuiEnvironment env;
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    ZylGraphics2Library_Initialize(env.core());
    RefPointer<Spline2D> spline(factory.createAs<Spline2D>("ZylInterface.Spline2D", {}));
    EXPECT_NE(spline.get(), nullptr);
    const struct {
        const char* base;
        std::vector<std::string> titles;
    } bases[] = {{"Element", {"Rectangle2D", "Spline2D"}},
                 {"LineStyleRenderer", {"Airbrush", "Pen", "Texture Pen", "Texture Spray"}},
                 {"LineStyleEffect", {"Color Variation", "Modify Color", "Modify Position", "Modify Size"}},
                 {"FillStyleRenderer", {"Solid Fill", "Texture Fill"}}};
    for (const auto& base : bases) {
        ZylEngine::Services::ClassFactory::FactoryMap listed;
        // The list can also hold classes of other libraries, so the name prefix picks out this
        // library's own. The titles are then compared as vectors, which makes their order part of
        // the check.
        factory.getFactoryList(listed, base.base);
        std::vector<std::string> titles;
        for (const auto& [name, entry] : listed)
            if (name.rfind("ZylInterface.", 0) == 0)
                titles.push_back(entry->mTitle);
        EXPECT_EQ(titles, base.titles) << base.base;
    }
    // The grid is a class of the library but is not registered, so asking the factory for it by
    // name throws.
    EXPECT_THROW(factory.createObject("ZylInterface.Grid2D", {}), ZylEngine::Exception);
    RefPointer<ZylGUI::Window> window = env.window(0, 0, 100, 100);
    EXPECT_NE(dynamic_cast<CanvasWidget*>(window->createWidget("ZylInterface.CanvasWidget")), nullptr);

    // Loaded as a plug-in by the extension manager.
    RefPointer<ZylEngine::Services::ExtensionManager> extensions(new ZylEngine::Services::ExtensionManager());
    extensions->loadExtension("libZylInterface.so", {});
    // The lookup string has to match the name the plug-in reports letter for letter.
    ZylEngine::Base::Extension* plugin = extensions->getExtension("Zyl Grpahics2 Library");
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->getVersion(), "1.0.0");
    plugin->shutdown(env.core());
    EXPECT_TRUE(factory.factoryExists("ZylInterface.Spline2D")) << "shutdown keeps every registration";
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this also
    // shows that it is still loaded after shutdown. The handle counts as a reference, which
    // dlclose gives back.
    void* library = ::dlopen("libZylInterface.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    // The entry point is looked up by its plain name, so it has to be exported without C++ name
    // mangling.
    EXPECT_NE(::dlsym(library, "ZylCreatePlugin"), nullptr);
    ::dlclose(library);
}

TEST(CanvasLibrary, RegistersNothingWithoutTheGuiService)
{
    BrushTest::BrushEnvironment env;
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    // The brush environment has no GUI service, and the initialisation reports that by throwing.
    EXPECT_THROW(ZylGraphics2Library_Initialize(env.base().core()), ZylEngine::Exception);
    // The exception alone would not tell whether some classes had been registered before it was
    // thrown, so one of the renderers is looked up as well.
    EXPECT_FALSE(factory.factoryExists("ZylInterface.TexturePenLineStyleRenderer"));
}
