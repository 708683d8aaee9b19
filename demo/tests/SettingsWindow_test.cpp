// The Settings window of the program started in-process (the web site stand-in on a free port):
// the window sizes that fit the display offered, each row written to the configuration file at
// once, "Auto" removing the stored size and giving a running window the size it opens with, and
// "Link..." opening the linking window. A screenshot of Settings goes to <build>/test-shots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SerkalaCharacterDemo/LinkWebAccountWindow.h"
#include "SerkalaCharacterDemo/SettingsWindow.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/System.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Render/VertexBuffer.h"
#include "support/WebWindowsFixture.h"

namespace WebWindowsTest {
namespace {

ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

/// Display sizes of our choosing; everything else as the window layer answers.
class SizedDesktop : public ZylEngine::Platform::DesktopProvider {
public:
    SizedDesktop(ZylEngine::Platform::DesktopProvider* inner, int width, int height)
        : mInner(inner), mWidth(width), mHeight(height)
    {
    }
    bool getClipboardText(void* window, std::string& text) override
    {
        return mInner && mInner->getClipboardText(window, text);
    }
    void setClipboardText(void* window, const std::string& text) override
    {
        if (mInner)
            mInner->setClipboardText(window, text);
    }
    void showMessageBox(const std::string& caption, const std::string& text) override
    {
        if (mInner)
            mInner->showMessageBox(caption, text);
    }
    bool getPrimaryDisplayResolution(int& width, int& height) override
    {
        width = mWidth;
        height = mHeight;
        return true;
    }
    bool getDesktopAreaResolution(int& width, int& height) override { return getPrimaryDisplayResolution(width, height); }

private:
    ZylEngine::Platform::DesktopProvider* mInner;
    int mWidth, mHeight;
};

TEST_F(WebWindows, SettingsOfferTheSizesThatFitAndWriteEachRowAtOnce)
{
    ZylEngine::Platform::DesktopProvider* desktop = ZylEngine::Platform::getDesktopProvider();
    const struct {
        int width, height;
        std::vector<std::string> entries;
    } displays[] = {
        {1920, 1080, {"Auto", "1280 x 720", "1366 x 768", "1600 x 900", "1920 x 1080"}},
        {1366, 1024, {"Auto", "1280 x 720", "1366 x 768"}},
        {1000, 700, {"Auto"}},
    };
    app->setConfigurationOption("graphics.windowed-resolution", Variant(Vector2(1366.0f, 768.0f)));
    for (const auto& display : displays) {
        SizedDesktop sized(desktop, display.width, display.height);
        ZylEngine::Platform::setDesktopProvider(&sized);
        RefPointer<SettingsWindow> settings(new SettingsWindow());
        ZylEngine::Platform::setDesktopProvider(desktop);
        ZylGUI::SelectWidget* select = settings->getResolutionSelect();
        std::vector<std::string> texts;
        for (size_t i = 0; i < select->getEntryCount(); ++i) {
            select->setSelected(int(i), false);
            texts.push_back(select->getSelectedEntry()->getText());
        }
        EXPECT_EQ(texts, display.entries) << display.width << " x " << display.height;
        // The stored size is chosen when it is offered.
        RefPointer<SettingsWindow> again;
        ZylEngine::Platform::setDesktopProvider(&sized);
        again = new SettingsWindow();
        ZylEngine::Platform::setDesktopProvider(desktop);
        EXPECT_EQ(again->getResolutionSelect()->getSelectedIndex(), display.entries.size() >= 3 ? 2 : 0);
    }
    app->clearConfigurationOption("graphics.windowed-resolution");

    SettingsWindow* settings = app->getSettingsWindow();
    app->onSettingsPressed(nullptr, ZylGUI::ValueList());
    ASSERT_TRUE(settings->getWindow()->getVisible());
    EXPECT_EQ(settings->getAccountNameText()->getText(), "Not Linked");
    EXPECT_EQ(settings->getMusicSelect()->getSelectedIndex(), app->getMusicEnabled() ? 1 : 0);
    screenshot("demo-settings.png");

    const fs::path config = app->getConfigurationFilePath();
    auto stored = [&](const std::string& key) {
        ValueMap map;
        ZylEngine::Tools::readValueMapFromJSON(readFile(config), map);
        return ZylEngine::Tools::getValueFromMap(map, key, Variant());
    };
    const struct {
        const char* row;
        ZylGUI::SelectWidget* select;
        int entry;
        const char* key;
        std::string value;
    } rows[] = {
        {"music off", settings->getMusicSelect(), 0, "audio.music-enabled", "false"},
        {"music on", settings->getMusicSelect(), 1, "audio.music-enabled", "true"},
        {"simple", settings->getBackgroundSelect(), 0, "backdrop.scene-id", "SimpleBackdropScene"},
        {"fancy", settings->getBackgroundSelect(), 1, "backdrop.scene-id", "FancyBackdropScene"},
        {"strong bloom", settings->getPostEffectsSelect(), 2, "graphics.post-effects.bloom.strength", "0.5"},
        {"no bloom", settings->getPostEffectsSelect(), 0, "graphics.post-effects.bloom.enabled", "false"},
        {"bloom", settings->getPostEffectsSelect(), 1, "graphics.post-effects.bloom.strength", "0.3"},
        {"shadows off", settings->getShadowsSelect(), 0, "graphics.shadows-enabled", "false"},
        {"shadows on", settings->getShadowsSelect(), 1, "graphics.shadows-enabled", "true"},
    };
    for (const auto& row : rows) {
        const ino_t before = inodeOf(config);
        row.select->setSelected(row.entry, true);
        EXPECT_NE(inodeOf(config), before) << row.row << ": not written at once";
        const Variant value = stored(row.key);
        if (value.getType() == Variant::ValueType::Float || value.getType() == Variant::ValueType::Double)
            EXPECT_NEAR(value.getAsFloat(), std::stof(row.value), 1e-5f) << row.row;
        else
            EXPECT_EQ(value.getAsString(), row.value) << row.row;
    }
    settings->show();
    EXPECT_EQ(settings->getPostEffectsSelect()->getSelectedIndex(), 1) << "the bloom chosen last";
    // "Auto" removes the stored window size at once.
    app->setWindowedResolution(false, Vector2(1280.0f, 720.0f));
    ASSERT_EQ(stored("graphics.windowed-resolution").getType(), Variant::ValueType::Vector2);
    settings->getResolutionSelect()->setSelected(0, true);
    EXPECT_EQ(stored("graphics.windowed-resolution").getType(), Variant::ValueType::None);

    // "Link..." hides Settings and opens the linking window.
    settings->getLinkButton()->onClicked(Vector2(1.0f, 1.0f));
    EXPECT_FALSE(settings->getWindow()->getVisible());
    ASSERT_NE(app->getLinkWebAccountWindow(), nullptr);
    ZylGUI::Window* linking = app->getLinkWebAccountWindow()->getWindow();
    EXPECT_TRUE(linking->getVisible());
    EXPECT_EQ(app->getDefaultGui().getActiveWindow(), linking);
    linking->hide(false);
}

/// A sized display whose work area is smaller than the display (a panel along an edge).
class WorkAreaDesktop : public SizedDesktop {
public:
    WorkAreaDesktop(ZylEngine::Platform::DesktopProvider* inner, int width, int height, int areaWidth, int areaHeight)
        : SizedDesktop(inner, width, height), mAreaWidth(areaWidth), mAreaHeight(areaHeight)
    {
    }
    bool getDesktopAreaResolution(int& width, int& height) override
    {
        width = mAreaWidth;
        height = mAreaHeight;
        return true;
    }

private:
    int mAreaWidth, mAreaHeight;
};

TEST_F(WebWindows, SettingsAutoGivesARunningWindowTheSizeItOpensWithOnThatDisplay)
{
    // Without a stored size the window opens at the work area less 20 x 60, kept 50 pixels inside
    // the display. Choosing "Auto" in Settings brings a running window of a size picked before to
    // that size at once, as a picked size is taken at once.
    ZylEngine::Platform::DesktopProvider* desktop = ZylEngine::Platform::getDesktopProvider();
    const struct {
        int width, height, areaWidth, areaHeight;
        Vector2 picked;        // the client size of the size picked before
        std::string automatic; // the client size the window opens with
    } displays[] = {
        {1280, 1024, 1280, 1024, Vector2(1900.0f, 1020.0f), "1230 x 964"}, // 1920 x 1080 picked
        {1366, 768, 1366, 768, Vector2(1900.0f, 1020.0f), "1316 x 708"},
        {1920, 1080, 1920, 1040, Vector2(1260.0f, 660.0f), "1870 x 980"}, // 1280 x 720; a panel below
    };
    auto client = [] {
        const ZylGraphics::DisplayMode& mode = ZylGraphics::Renderer::Get()->getDisplayMode();
        return Vector2(float(mode.width), float(mode.height));
    };
    ZylGUI::SelectWidget* select = app->getSettingsWindow()->getResolutionSelect();
    for (const auto& display : displays) {
        SCOPED_TRACE(std::to_string(display.width) + " x " + std::to_string(display.height));
        ASSERT_TRUE(DemoTest::resizeWindow(*app, display.picked));
        WorkAreaDesktop sized(desktop, display.width, display.height, display.areaWidth, display.areaHeight);
        ZylEngine::Platform::setDesktopProvider(&sized);
        select->setSelected(0, true);
        const bool resized = DemoTest::runFramesUntil(*app, [&] { return client() != display.picked; }, 60.0);
        ZylEngine::Platform::setDesktopProvider(desktop);
        EXPECT_TRUE(resized) << "the window kept the size picked before";
        EXPECT_EQ(std::to_string(int(client().x)) + " x " + std::to_string(int(client().y)), display.automatic);
    }
    // Auto again on the test's own display, as the other tests found it.
    const Vector2 last = client();
    select->setSelected(0, true);
    EXPECT_TRUE(DemoTest::runFramesUntil(*app, [&] { return client() != last; }, 60.0));
}

// A size the device cannot take (a dynamic buffer made outside the buffer manager stays on it,
// so its reset is refused): the window keeps its size, the program runs on and a message window
// says so; once the buffer is gone a size chosen is taken.
TEST_F(WebWindows, ASizeTheDeviceRefusesKeepsTheWindowAndTellsThePlayer)
{
    ZylGraphics::Renderer* renderer = ZylGraphics::Renderer::Get();
    const ZylGraphics::DisplayMode before = renderer->getDisplayMode();
    RefPointer<ZylGraphics::VertexBuffer> held(renderer->createVertexBuffer());
    ASSERT_NO_THROW(held->initialize(16, 4, 2));
    SettingsWindow* settings = app->getSettingsWindow();
    ASSERT_NO_THROW(settings->show());
    ZylGUI::SelectWidget* select = settings->getResolutionSelect();
    ASSERT_GE(select->getEntryCount(), 2u);
    select->setSelected(1, true);
    auto told = [&]() -> ZylGUI::Window* {
        for (ZylGUI::Window* window : app->getDefaultGui().getWindowOrder())
            if (window->getVisible() && window->getText() == "Window Resolution")
                return window;
        return nullptr;
    };
    // An exception out of the frame ends the program.
    bool shown = false;
    try {
        shown = DemoTest::runFramesUntil(*app, [&] { return told() != nullptr; }, 60.0);
        DemoTest::runFrames(*app, 5);
    } catch (const ZylEngine::Exception& error) {
        FAIL() << "a frame threw: " << error.what();
    }
    ASSERT_TRUE(shown) << "nothing told the player";
    EXPECT_EQ(renderer->getDisplayMode().width, before.width);
    EXPECT_EQ(renderer->getDisplayMode().height, before.height);
    const std::string kept = std::to_string(before.width) + " x " + std::to_string(before.height);
    bool said = false;
    for (const auto& child : told()->getRoot()->getChildren())
        said = said || child->getText().find("could not be applied.  The window keeps its size of " + kept) !=
                           std::string::npos;
    EXPECT_TRUE(said) << "the message names the size kept, " << kept;
    ZylGUI::Widget* ok = DemoTest::findButton(told(), "OK");
    ASSERT_NE(ok, nullptr);
    ok->onClicked(Vector2(1.0f, 1.0f));
    held.release();
    EXPECT_TRUE(DemoTest::resizeWindow(*app, Vector2(1000.0f, 700.0f))) << "a size chosen after the buffer went";
    app->clearConfigurationOption("graphics.windowed-resolution");
}

} // namespace
} // namespace WebWindowsTest
