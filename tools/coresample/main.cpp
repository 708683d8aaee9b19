// A small program derived from the game core: the stock start-up, a "MainMenu" state that
// shows the application scene with bloom and the vignette, the fancy menu backdrop (unless the
// configuration names one) and a window with the colour chooser, whose callbacks are logged.
//   zyl-coresample --window [--frames N] [--screenshot FILE] [--vignette STRENGTH]
// Run it in a folder that holds media/serkala, media/shared and config/ (the build makes
// <build>/coresample). --frames N ends after N frames of 1/60 s each, saving the screenshot
// first; without it the program runs until its window is closed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SerkalaCore/SerkalaColorSelectWidget.h"
#include "SerkalaCore/SerkalaCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/FrameClock.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Service/GraphicsService.h"
#include "ZylTool/EngineErrors.h"

namespace {

using ZylEngine::Tools::FloatToString;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

// Runs the game core with one menu state of its own and logs what the colour chooser reports. The
// entry point parses the options, registers the state's factory under "MainMenu" and runs the
// core's frame loop. The state holds no link to the core, so it goes through gSample to have the
// window built when it is pushed and dropped when it is popped. Meanwhile the end of each frame
// advances a counter that times the layout report, the screenshot and the quit.
class SampleCore;
// Points at a local of main's callback. It is set before the core is initialised and cleared on
// the normal and the throwing way out, and the state's methods test it for null before use.
SampleCore* gSample = nullptr;

class SampleCore : public Serkala::SerkalaCore {
public:
    SampleCore(int frames, std::string screenshot, float vignette)
        : mFrameLimit(frames), mScreenshot(std::move(screenshot)), mVignette(vignette)
    {
    }

    /// The menu's furniture: scene, bloom, vignette, backdrop and the chooser window.
    void showMenu()
    {
        log("MainMenu: onPushed");
        setApplicationSceneVisible(true);
        setBloomEnabled(true, false);
        setVignetteStrength(mVignette);
        // Only the presence of the entry counts here, whatever its value: a configured backdrop is
        // left alone.
        if (getConfiguration().find("Menus.Backdrop") == getConfiguration().end())
            selectBackdropScene("FancyBackdropScene");

        // The cast is to a reference, so a service of another type ends in std::bad_cast, not in a
        // null pointer.
        auto* gui = dynamic_cast<ZylGUI::GuiService&>(*getService("GuiService")).getGui("Default");
        mWindow = gui->createWindow(true);
        mWindow->setText("Colour");
        mWindow->setSize(420.0f, 300.0f);
        mWindow->centerX();
        mWindow->centerY();
        mWindow->setCloseable(false);
        mWindow->setMovable(false);
        // The cast yields null when the name gives a widget of another type; the check below turns
        // that into an exception before the first use.
        mChooser = dynamic_cast<Serkala::SerkalaColorSelectWidget*>(mWindow->createWidget("Serkala.SerkalaColorWidget"));
        if (!mChooser)
            throw ZylEngine::Exception("The colour chooser could not be made");
        // Read after the window has its size. The chooser fills this area with a margin of 5
        // pixels on each side, so a client width of 410 gives it 400.
        const ZylGUI::Rectangle client = mWindow->getClientRectangle();
        mChooser->setPosition(5.0f, 5.0f);
        mChooser->setSize(client.getWidth() - 10.0f, client.getHeight() - 10.0f);
        mChooser->setPaletteFromConstant("palettes.veskari-fur");
        mChooser->setCallback(new ZylGUI::MemberGuiCallback<SampleCore>(this, &SampleCore::onColour), "Default");
        mWindow->show(false, true);
    }

    // Takes back only the window; scene, bloom, vignette and backdrop stay as showMenu set them.
    // While mChooser is null, onFrameEnd skips its chooser reports.
    void hideMenu()
    {
        log("MainMenu: onPopped");
        if (mWindow)
            mWindow->hide(false);
        mChooser = nullptr;
        mWindow.release();
    }

protected:
    // The base class goes first, then the count moves, so mFrames is 1 at the end of the first
    // frame. The reports come before the limit test, so those of the last frame are logged before
    // quit().
    void onFrameEnd(float timeStep) override
    {
        Serkala::SerkalaCore::onFrameEnd(timeStep);
        ++mFrames;
        // The equality makes this a one-time report: without a chooser at frame 3 it is not made
        // up for later.
        if (mFrames == 3 && mChooser)
            reportLayout();
        // The mode is polled once per frame. mReportedMode starts as ModePalette, so a chooser
        // that opens in that mode logs nothing until it leaves it.
        if (mChooser && mChooser->getSelectedMode() != mReportedMode) {
            mReportedMode = mChooser->getSelectedMode();
            log("Sample mode: " + Serkala::SerkalaColorSelectWidget::selectionModeToString(mReportedMode));
        }
        // A limit of 0 means no limit. Testing for equality runs the ending once, even if further
        // frames end after quit().
        if (mFrameLimit <= 0 || mFrames != mFrameLimit)
            return;
        if (!mScreenshot.empty()) {
            if (auto* graphics = dynamic_cast<ZylGraphics::GraphicsService*>(findService("GraphicsService")))
                graphics->getRenderer()->saveScreenshot(mScreenshot, false);
            log("Screenshot: " + mScreenshot);
        }
        quit();
    }

private:
    /// Where a driver of the program clicks, in the window's client pixels.
    void reportLayout()
    {
        const std::vector<ZylGUI::Rectangle> tabs = mChooser->getTabs()->layoutEntries();
        const ZylGUI::Rectangle tabArea = mChooser->getTabs()->getClientRectangle();
        // The hue field's centre is taken from this rectangle. With an area at (5, 5) of 400 x 260
        // it is x = 5 + 330 / 2 = 170 and y = 5 + 35 + 225 / 2 = 152.5.
        const ZylGUI::Rectangle area = mChooser->getClientRectangle();
        if (tabs.size() < 2)
            return;
        // The size check above guards tabs[1]. Adding the strip's position brings the tab's centre
        // into the same coordinates as the hue point.
        const ZylGUI::Vector2 custom = tabs[1].getCenter() + tabArea.getPosition();
        // The hue field's place in custom mode: (0, 35) to (W - 70, H).
        const ZylGUI::Vector2 hue(area.left + (area.getWidth() - 70.0f) / 2.0f, area.top + 35.0f + (area.getHeight() - 35.0f) / 2.0f);
        log("Sample layout: custom-tab " + FloatToString(custom.x, 0) + " " + FloatToString(custom.y, 0) + " hue-centre " +
            FloatToString(hue.x, 0) + " " + FloatToString(hue.y, 0));
        log("Sample palette: " + std::to_string(mChooser->getPalette().size()) + " colours");
    }

    void onColour(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
    {
        // Both entries are needed, the first logged as text and the second read as a colour; a
        // shorter list is ignored.
        if (values.size() < 2)
            return;
        const ZylEngine::Math::Color c = values[1].getColor();
        log("Colour chosen: " + values[0].getAsString() + " (" + FloatToString(c.r, 4) + ", " + FloatToString(c.g, 4) +
            ", " + FloatToString(c.b, 4) + ", " + FloatToString(c.a, 4) + ")");
    }

    int mFrames = 0;
    // 0 when neither --frames nor --screenshot was given; otherwise at least 1.
    int mFrameLimit;
    std::string mScreenshot;
    float mVignette;
    RefPointer<ZylGUI::Window> mWindow;
    Serkala::SerkalaColorSelectWidget* mChooser = nullptr;
    Serkala::SerkalaColorSelectWidget::Mode mReportedMode = Serkala::SerkalaColorSelectWidget::ModePalette;
};

// Holds no menu data: pushing and popping are handed to SampleCore, which keeps the window. It
// also answers that the GUI and viewport of states below are to be hidden.
class MainMenuState : public Serkala::ApplicationState {
public:
    static ApplicationState* create(const ValueMap&) { return new MainMenuState(); }
    void onPushed() override
    {
        if (gSample)
            gSample->showMenu();
    }
    void onPopped() override
    {
        if (gSample)
            gSample->hideMenu();
    }
    void update(float) override {}
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return true; }
};

} // namespace

const char* const Usage =
    "zyl-coresample --window [--frames N] [--screenshot FILE] [--vignette STRENGTH]\n"
    "  --window           opens the game core's window: the application scene with bloom and the\n"
    "                     vignette, the menu backdrop and a window with the colour chooser, whose\n"
    "                     callbacks are logged; run it in a folder holding media/serkala,\n"
    "                     media/shared and config/ (the build makes <build>/coresample)\n"
    "options:\n"
    "  --frames N         end after N frames of 1/60 s each, whatever time they take, 1 to\n"
    "                     1000000 (implies --window; default: until the window is closed, 60\n"
    "                     with --screenshot)\n"
    "  --screenshot FILE  save the last frame to FILE (implies --window)\n"
    "  --vignette S       the vignette's strength, 0 to 1 (implies --window; default 0.5)\n"
    "  -h, --help         this text\n";

int main(int argc, char** argv)
{
    ZylTool::Tool tool("zyl-coresample", Usage);
    return tool.run(argc, argv, ZylTool::withEngineErrors([&](ZylTool::Arguments& arguments) {
        bool window = arguments.flag("--window");
        const auto frameText = arguments.option("--frames");
        const auto screenshotText = arguments.option("--screenshot");
        const auto vignetteText = arguments.option("--vignette");
        arguments.positional(0, 0);
        // The accepted range starts at 1, so 0 can only mean that --frames was not given.
        int frames = frameText ? static_cast<int>(ZylTool::parseInteger("--frames", *frameText, 1, 1000000)) : 0;
        const float vignette =
            vignetteText ? static_cast<float>(ZylTool::parseNumber("--vignette", *vignetteText, 0.0, 1.0)) : 0.5f;
        // An absent option and an empty name both become "", so the next check asks screenshotText
        // itself to tell them apart.
        const std::string screenshot = screenshotText.value_or("");
        if (screenshotText && screenshot.empty())
            throw ZylTool::UsageError("--screenshot: '' is not a file name");
        window = window || frameText || screenshotText || vignetteText;
        if (!window)
            throw ZylTool::UsageError("give --window", true);
        // The picture is taken only on reaching the limit, so without one it would not be saved.
        // 60 frames are one second at the fixed step.
        if (!screenshot.empty() && frames <= 0)
            frames = 60;
        // Registered before the core exists, so the factory is in place whenever the start-up
        // looks the name up.
        Serkala::ApplicationState::addFactory("MainMenu", &MainMenuState::create);
        try {
            SampleCore core(frames, screenshot, vignette);
            gSample = &core;
            // A scripted run shows the same moment at its last frame however loaded the machine.
            if (frames > 0)
                ZylEngine::FrameClock::setFixedStep(1.0 / 60.0);
            // gSample is cleared only after shutdown(), so a state popped before then can still
            // reach hideMenu.
            core.initialize();
            core.startFrameLoop();
            core.shutdown();
            gSample = nullptr;
        } catch (...) {
            // Unwinding has already destroyed core when this runs, so the pointer would dangle if
            // it were left set.
            gSample = nullptr;
            throw;
        }
        return 0;
    }));
}
