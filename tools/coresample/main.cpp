// A small program derived from the game core: the stock start-up, a "MainMenu" state that
// shows the application scene with bloom and the vignette, the fancy menu backdrop (unless the
// configuration names one) and a window with the colour chooser, whose callbacks are logged.
//   SerkalaCoreSample [--frames N] [--screenshot FILE] [--vignette STRENGTH]
// Run it in a folder that holds media/serkala, media/shared and config/ (the build makes
// <build>/coresample). --frames N ends after N frames, saving the screenshot first; without it
// the program runs until its window is closed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SerkalaCore/SerkalaColorSelectWidget.h"
#include "SerkalaCore/SerkalaCore.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Service/GraphicsService.h"

namespace {

using ZylEngine::Tools::FloatToString;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;

class SampleCore;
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
        if (getConfiguration().find("Menus.Backdrop") == getConfiguration().end())
            selectBackdropScene("FancyBackdropScene");

        auto* gui = dynamic_cast<ZylGUI::GuiService&>(*getService("GuiService")).getGui("Default");
        mWindow = gui->createWindow(true);
        mWindow->setText("Colour");
        mWindow->setSize(420.0f, 300.0f);
        mWindow->centerX();
        mWindow->centerY();
        mWindow->setCloseable(false);
        mWindow->setMovable(false);
        mChooser = dynamic_cast<Serkala::SerkalaColorSelectWidget*>(mWindow->createWidget("Serkala.SerkalaColorWidget"));
        if (!mChooser)
            throw ZylEngine::Exception("The colour chooser could not be made");
        const ZylGUI::Rectangle client = mWindow->getClientRectangle();
        mChooser->setPosition(5.0f, 5.0f);
        mChooser->setSize(client.getWidth() - 10.0f, client.getHeight() - 10.0f);
        mChooser->setPaletteFromConstant("palettes.veskari-fur");
        mChooser->setCallback(new ZylGUI::MemberGuiCallback<SampleCore>(this, &SampleCore::onColour), "Default");
        mWindow->show(false, true);
    }

    void hideMenu()
    {
        log("MainMenu: onPopped");
        if (mWindow)
            mWindow->hide(false);
        mChooser = nullptr;
        mWindow.release();
    }

protected:
    void onFrameEnd(float timeStep) override
    {
        Serkala::SerkalaCore::onFrameEnd(timeStep);
        ++mFrames;
        if (mFrames == 3 && mChooser)
            reportLayout();
        if (mChooser && mChooser->getSelectedMode() != mReportedMode) {
            mReportedMode = mChooser->getSelectedMode();
            log("Sample mode: " + Serkala::SerkalaColorSelectWidget::selectionModeToString(mReportedMode));
        }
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
        const ZylGUI::Rectangle area = mChooser->getClientRectangle();
        if (tabs.size() < 2)
            return;
        const ZylGUI::Vector2 custom = tabs[1].getCenter() + tabArea.getPosition();
        // The hue field's place in custom mode: (0, 35) to (W - 70, H).
        const ZylGUI::Vector2 hue(area.left + (area.getWidth() - 70.0f) / 2.0f, area.top + 35.0f + (area.getHeight() - 35.0f) / 2.0f);
        log("Sample layout: custom-tab " + FloatToString(custom.x, 0) + " " + FloatToString(custom.y, 0) + " hue-centre " +
            FloatToString(hue.x, 0) + " " + FloatToString(hue.y, 0));
        log("Sample palette: " + std::to_string(mChooser->getPalette().size()) + " colours");
    }

    void onColour(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
    {
        if (values.size() < 2)
            return;
        const ZylEngine::Math::Color c = values[1].getColor();
        log("Colour chosen: " + values[0].getAsString() + " (" + FloatToString(c.r, 4) + ", " + FloatToString(c.g, 4) +
            ", " + FloatToString(c.b, 4) + ", " + FloatToString(c.a, 4) + ")");
    }

    int mFrames = 0;
    int mFrameLimit;
    std::string mScreenshot;
    float mVignette;
    RefPointer<ZylGUI::Window> mWindow;
    Serkala::SerkalaColorSelectWidget* mChooser = nullptr;
    Serkala::SerkalaColorSelectWidget::Mode mReportedMode = Serkala::SerkalaColorSelectWidget::ModePalette;
};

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

int main(int argc, char** argv)
{
    int frames = 0;
    float vignette = 0.5f;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (arg == "--vignette" && i + 1 < argc) {
            vignette = float(std::atof(argv[++i]));
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: SerkalaCoreSample [--frames N (1..)] [--screenshot FILE] [--vignette 0..1]\n");
            return 0;
        } else {
            std::fprintf(stderr, "SerkalaCoreSample: unknown or incomplete argument '%s'\n", arg.c_str());
            return 2;
        }
    }
    if (!screenshot.empty() && frames <= 0)
        frames = 60;
    Serkala::ApplicationState::addFactory("MainMenu", &MainMenuState::create);
    try {
        SampleCore core(frames, screenshot, vignette);
        gSample = &core;
        core.initialize();
        core.startFrameLoop();
        core.shutdown();
        gSample = nullptr;
    } catch (const ZylEngine::Exception& e) {
        gSample = nullptr;
        std::fprintf(stderr, "SerkalaCoreSample: %s\n", e.getMessage().c_str());
        return 1;
    }
    return 0;
}
