// The main menu state and the logo window.
#include "SerkalaCharacterDemo/MainMenuState.h"

#include "DemoSupport.h"

#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/Renderer.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// "width" and "height" of a resize message, 100 when absent.
void resizeValues(const ValueMap& values, float& width, float& height)
{
    width = ZylEngine::Tools::getValueFromMap(values, "width", Variant(100)).getAsFloat();
    height = ZylEngine::Tools::getValueFromMap(values, "height", Variant(100)).getAsFloat();
}

} // namespace

// --- Logo window ----------------------------------------------------------------------------

SerkalaLogoWindow::SerkalaLogoWindow()
{
    ZylGUI::GuiManager& gui = SerkalaCharacterDemo::Get().getDefaultGui();
    mWindow = gui.createWindow(true);
    mWindow->setBorderVisible(false);
    mWindow->setResizeable(false);
    mWindow->setMovable(false);
    mWindow->setCloseable(false);
    mWindow->setOrderLayer(3);
    mImage = static_cast<ZylGUI::ImageWidget*>(mWindow->createWidget("ImageWidget"));
    mImage->setPosition(0.0f, 0.0f);
    mImage->setImage(std::string("textures/logo.png"));
    mImage->setBorderVisible(false);
    mCaption = static_cast<ZylGUI::TextWidget*>(mWindow->createWidget("TextWidget"));
    mCaption->setText("Character Creation Demo");
    mCaption->setHorizontalAlignment(ZylGraphics::TextAlignmentMode(2));
    const ZylEngine::Math::Vector2 display = displaySize();
    const int width = int(display.x), height = int(display.y);
    // Does the sizing and placing, and must come last because it writes to both the image and the
    // caption.
    onResized(width, height);
}

// Lets go of the two widgets before the window that created them is destroyed.
SerkalaLogoWindow::~SerkalaLogoWindow()
{
    mCaption.release();
    mImage.release();
    if (mWindow && mWindow->getGuiManager())
        mWindow->getGuiManager()->destroyWindow(mWindow.get());
    mWindow.release();
}

// Chooses between two fixed layouts by screen height; exactly 900 still counts as small. At 1920
// by 1080 the window is 500 wide at x 1420 and touches the right edge; at 1280 by 720 it is 300
// wide at x 905 and ends 75 short of it. The extra 30 in height is the caption's strip below the
// image.
void SerkalaLogoWindow::onResized(int width, int height)
{
    const bool large = height > 900;
    const float w = large ? 500.0f : 300.0f;
    const float image = large ? 400.0f : 240.0f;
    mWindow->setPosition(float(width) - (large ? 500.0f : 375.0f), 20.0f);
    mWindow->setSize(w, image + 30.0f);
    mImage->setSize(w, image);
    mCaption->setPosition(0.0f, image);
    mCaption->setSize(w, 30.0f);
    mCaption->setFont(large ? "Title" : "Header");
}

// --- Main menu -------------------------------------------------------------------------------

MainMenuState::MainMenuState()
{
    // Starts the time that update waits for before it first compares versions.
    mTimer.reset();
    const ZylEngine::Math::Vector2 display = displaySize();
    const int width = int(display.x), height = int(display.y);
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    mWindow = application.getDefaultGui().createWindow(true);
    mWindow->setBorder("WindowFocusedManual");
    mWindow->setPosition(float(width) - 300.0f, -50.0f);
    // The window starts 50 above the screen and is 100 taller than it, so its top and bottom edges
    // lie outside: at a height of 1080 it runs from -50 to 1130. onWindowResized repeats these
    // numbers and has to be kept in step.
    mWindow->setSize(200.0f, float(height) + 100.0f);
    mWindow->setResizeable(false);
    mWindow->setMovable(false);
    mWindow->setCloseable(false);
    layoutMenu();
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*application.getService("MessageService"));
    messages.addListener("Window.OnResized", new ZylEngine::Base::MemberFunctionMessageListener<MainMenuState>(
                                                 this, &MainMenuState::onWindowResized));
    messages.addListener("Application.OnLiveApplicationDataSet",
                         new ZylEngine::Base::MemberFunctionMessageListener<MainMenuState>(
                             this, &MainMenuState::onLiveApplicationDataSet));
    mVersionWindow = new VersionWindow();
    mNewsWindow = new NewsWindow();
    mUpdateAvailableWindow = new UpdateAvailableWindow();
    mLogoWindow = new SerkalaLogoWindow();
}

MainMenuState::~MainMenuState()
{
    if (mWindow) {
        // The registered widgets outlive the window: take them out before it goes.
        mWindow->getRoot()->clearChildren();
        if (mWindow->getGuiManager())
            mWindow->getGuiManager()->destroyWindow(mWindow.get());
    }
    mLogoWindow.release();
    mVersionWindow.release();
    mNewsWindow.release();
    mUpdateAvailableWindow.release();
}

Serkala::ApplicationState* MainMenuState::factory(const ValueMap&) { return new MainMenuState(); }

// Only records the widget, and the registry keeps a reference to it. It is placed when layoutMenu
// next runs, which the constructor and onWindowResized see to.
void MainMenuState::addMenuWidget(int32_t number, ZylGUI::Widget* widget) { mMenuRegistry[number].emplace_back(widget); }

// Stacks the registered widgets from the bottom up, centred, with gaps of 5. Numbers are walked
// from the highest down, so the lowest number ends at the top. In a client area 1000 high, y
// starts at 910; a widget 30 high with number 2 lands at 880, and one of the same height with
// number 1 at 845.
void MainMenuState::layoutMenu()
{
    ZylGUI::ContainerWidget* root = mWindow->getRoot();
    // The method runs again after each resize, so the widgets are taken out before they are
    // attached anew.
    root->clearChildren();
    const ZylGUI::Rectangle client = mWindow->getClientRectangle();
    float y = client.getHeight() - 90.0f;
    for (auto entry = mMenuRegistry.rbegin(); entry != mMenuRegistry.rend(); ++entry) {
        // Within one number the first added stands highest: walk the list from its end.
        for (auto widget = entry->second.rbegin(); widget != entry->second.rend(); ++widget) {
            const ZylGUI::Vector2 size = (*widget)->getSize();
            y -= size.y;
            root->attach(widget->get());
            (*widget)->setPosition(client.getWidth() * 0.5f - size.x * 0.5f, y);
            y -= 5.0f;
        }
    }
}

// Moves the menu and its companion windows to the new screen size, taking 100 for a value the
// message lacks.
void MainMenuState::onWindowResized(const std::string&, const ValueMap& values)
{
    float width = 100.0f, height = 100.0f;
    resizeValues(values, width, height);
    mWindow->setPosition(width - 300.0f, -50.0f);
    mWindow->setSize(200.0f, height + 100.0f);
    // Must follow setSize, since it places the widgets by the window's client rectangle.
    layoutMenu();
    const int h = int(height);
    if (mVersionWindow && mVersionWindow->getWindow())
        mVersionWindow->getWindow()->setPosition(10.0f, float(h - 20));
    if (mNewsWindow && mNewsWindow->getWindow())
        mNewsWindow->getWindow()->setPosition(0.0f, float(h - 430));
    if (mUpdateAvailableWindow && mUpdateAvailableWindow->getWindow())
        mUpdateAvailableWindow->getWindow()->setPosition(0.0f, float(h - 510));
    mLogoWindow->onResized(int(width), h);
}

// Hands the slides from the live data to the news window. If the channel or its slide list is
// absent, the slides already set stay.
void MainMenuState::onLiveApplicationDataSet(const std::string&, const ValueMap&)
{
    // A value of an unexpected type throws while it is read; the exception is swallowed here, so
    // malformed news cannot bring down the menu.
    try {
        const ValueMap& data = SerkalaCharacterDemo::Get().getLiveApplicationData();
        auto channel = data.find("small-news-slides");
        if (channel == data.end())
            return;
        const ValueMap news = channel->second.getMap();
        auto slides = news.find("slides");
        if (slides != news.end())
            mNewsWindow->setSlides(slides->second.getList());
    } catch (const ZylEngine::Exception&) {
    }
}

void MainMenuState::update(float)
{
    // Gives the live data a second to arrive before the first version comparison.
    if (mTimer.getDeltaSecondsConst() >= 1.0) {
        SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
        // Stays in use when the live data holds no version or reading it throws, so checkVersion
        // gets a valid text in any case.
        std::string latest = "0.0.0";
        try {
            latest = ZylEngine::Tools::getValueFromMap(application.getLiveApplicationData(),
                                                       "application-version.current-version", Variant("0.0.0"))
                         .getAsString();
        } catch (const ZylEngine::Exception&) {
        }
        mUpdateAvailableWindow->checkVersion(application.getApplicationVersion(), latest);
    }
    mNewsWindow->update();
}

// Counterpart of restoreGUI, which shows these windows again except mUpdateAvailableWindow. A new
// menu window has to be added to both.
void MainMenuState::hideGUI()
{
    mWindow->hide(false);
    mLogoWindow->getWindow()->hide(false);
    mVersionWindow->hide();
    mNewsWindow->hide();
    mUpdateAvailableWindow->hide();
}

void MainMenuState::restoreGUI()
{
    mWindow->show(false, true);
    mLogoWindow->getWindow()->show(false, true);
    mVersionWindow->show();
    mNewsWindow->show();
    SerkalaCharacterDemo& application = SerkalaCharacterDemo::Get();
    // Mended: a screen that replaces another (Save leaving creation for the view, Edit leaving the
    // list for creation) pops it and pushes itself in the same frame, so the menu came back for
    // an instant in between and faded the backdrop from the new screen's character's favourite
    // colour to the default. The menu only passed through keeps the colour the next screen chose.
    if (application.getStateManager().getPendingPushCount() > 0)
        return;
    // There may be no backdrop scene at the moment, in which case there is no colour to restore.
    if (Serkala::SerkalaBackdropScene* backdrop = application.getCurentBackdropScene())
        backdrop->restoreDefaultBackgroundColor(1.5f);
}

void MainMenuState::hideViewport() { SerkalaCharacterDemo::Get().setApplicationSceneVisible(false); }
void MainMenuState::restoreViewport() { SerkalaCharacterDemo::Get().setApplicationSceneVisible(true); }

// Uses the same restore methods as a return from another screen, so a pending push also keeps the
// backdrop colour here.
void MainMenuState::onPushed()
{
    restoreGUI();
    restoreViewport();
    SerkalaCharacterDemo::Get().playBackgroundPlaylist("audio/playlists/login.album", 2.0f);
}

void MainMenuState::onPopped()
{
    hideGUI();
    hideViewport();
}

} // namespace SerkalaCharacterDemo
