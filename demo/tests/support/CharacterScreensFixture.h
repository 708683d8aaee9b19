// What the Load and view screens' tests share: the program in its own process (real window under
// the test's display, the renderer plug-in on OpenGL, OpenAL's null driver, the built archive, a
// temporary HOME) with the fixture characters written afresh for every test, the select states its
// "Load" makes, kept for the test to reach, clicks as input messages, and pictures of the display.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../src/DemoSupport.h"
#include "CharacterFixtures.h"
#include "ProgramHarness.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SelectCharacterState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "SerkalaCharacterDemo/ViewCharacterState.h"
#include "ZylEngine/Math/MathFunctions.h"
#include "ZylGUI/GuiManager.h"
#include "ZylGraphics/Images/Image.h"

namespace CharacterScreensTest {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using DemoTest::readFile;
using DemoTest::TestPointer;

/// The select states made by the menu's "Load", kept for the test to reach.
inline std::vector<RefPointer<SelectCharacterState>> gSelects;
inline Serkala::ApplicationState* selectAndKeep(const ValueMap& values)
{
    auto* state = new SelectCharacterState(values);
    gSelects.emplace_back(state);
    return state;
}

/// The turn about Y in degrees of a quaternion that turns about Y only.
inline float yawDegrees(const ZylEngine::Math::Quaternion& q)
{
    return ZylEngine::Math::radToDeg(2.0f * std::atan2(q.y, q.w));
}

class CharacterScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-screens");
        previous = DemoTest::enterRunFolder(folder);
        app = new SerkalaCharacterDemo::SerkalaCharacterDemo();
        DemoTest::startProgram(*app);
        Serkala::ApplicationState::addFactory("SelectCharacter", &selectAndKeep);
        characters = fs::path(app->getSaveGameDataLocation()) / "characters" / "v1";
        log = app->getLogFilePath() + ".log";
        app->getDefaultGui().setPointerSource(&pointer);
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        app->getDefaultGui().setPointerSource(&sdlPointer);
        gSelects.clear();
        app->shutdown();
        delete app;
        app = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        fs::remove_all(characters);
        fs::remove_all(folder / "home" / ".local" / "share" / "Trash");
        CharacterFixtures::writeAll(characters);
    }
    void TearDown() override
    {
        if (!app)
            return;
        // Back to the menu: every state above it goes.
        while (app->getStateManager().getStateCount() > 1) {
            app->getStateManager().popState();
        }
        frames(1);
        gSelects.clear();
    }

    static void frames(int count, float seconds = 1.0f / 60.0f) { DemoTest::runFrames(*app, count, seconds); }
    static void press(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, true); }
    static void release(const Vector2& at) { DemoTest::leftButtonAt(*app, pointer, at, false); }
    static void clickAt(const Vector2& at)
    {
        press(at);
        release(at);
    }
    static void click(ZylGUI::Widget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEffectivelyVisible());
        clickAt(widget->getScreenRectangle().getCenter());
    }
    /// The button of the window with that caption.
    static ZylGUI::Widget* button(ZylGUI::Window* window, const std::string& text)
    {
        return DemoTest::findButton(window, text);
    }
    static ZylGUI::Window* menu() { return MainMenuState::getMenuRegistry().at(1010).front()->getWindow(); }

    /// "Load" clicked on the menu and the frame run: the select state on top.
    static SelectCharacterState* load()
    {
        const size_t before = gSelects.size();
        click(button(menu(), "Load"));
        frames(1);
        return gSelects.size() == before + 1 ? gSelects.back().get() : nullptr;
    }
    /// "Load" as above, with a watchdog on a named pipe in the characters folder: reading the
    /// folder must never wait on it. Should it, a writer opens the pipe after 30 seconds (far
    /// longer than a loaded machine takes to list a few rows) so that the test ends; `stuck` then
    /// tells it.
    static SelectCharacterState* loadBesidePipe(const fs::path& pipe, bool& stuck)
    {
        std::mutex mutex;
        std::condition_variable done;
        bool loaded = false;
        stuck = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (done.wait_for(lock, std::chrono::seconds(30), [&] { return loaded; }))
                return;
            stuck = true;
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        SelectCharacterState* state = load();
        {
            std::lock_guard<std::mutex> lock(mutex);
            loaded = true;
        }
        done.notify_all();
        watchdog.join();
        return state;
    }
    /// "Load", then View on the first character: the view state on top.
    static ViewCharacterState* viewFirst()
    {
        SelectCharacterState* state = load();
        if (!state)
            return nullptr;
        click(state->getWindow()->getViewButton());
        frames(1);
        return state->getWindow()->getViewState();
    }
    /// The stem of the list's entry.
    static std::string stemOf(ZylGUI::ImageListWidget* list, int index)
    {
        return ZylEngine::Tools::getValueFromMap(list->getEntry(index)->getValue().getMap(), "object-id", Variant(""))
            .getAsString();
    }
    /// Clicks the centre of the list's row of the stem (the lists here are not scrolled).
    static void choose(ZylGUI::ImageListWidget* list, const std::string& stem)
    {
        const std::vector<ZylGUI::Rectangle> rows = list->layoutRows();
        for (int i = 0; i < int(list->getEntryCount()); ++i)
            if (stemOf(list, i) == stem) {
                // Mended: the list's screen origin was added to its client rectangle, which is in
                // the display's pixels already, so the click landed 26 px right of and 53 px below
                // the row's centre, and a hit test that far off went unnoticed. The rows are laid
                // out from the client rectangle's corner.
                const ZylGUI::Rectangle client = list->getClientRectangle();
                clickAt(Vector2(client.left + rows[size_t(i)].getCenter().x, client.top + rows[size_t(i)].getCenter().y));
                return;
            }
        ADD_FAILURE() << "no entry " << stem;
    }
    /// The display as the last frame left it.
    static ZylGraphics::Image screen(const std::string& name)
    {
        const fs::path path = DemoTest::saveScreen("demo-" + name + ".png");
        ZylGraphics::Image image;
        image.open(path.string());
        return image;
    }
    /// Pixels of the rectangle that differ between the two pictures by more than 0.2 in a channel.
    static int differing(const ZylGraphics::Image& a, const ZylGraphics::Image& b, int left, int top, int right,
                         int bottom)
    {
        int count = 0;
        for (int y = std::max(0, top); y < std::min({bottom, a.getHeight(), b.getHeight()}); ++y)
            for (int x = std::max(0, left); x < std::min({right, a.getWidth(), b.getWidth()}); ++x) {
                const Color p = a.getPixel(x, y), q = b.getPixel(x, y);
                if (std::abs(p.r - q.r) > 0.2f || std::abs(p.g - q.g) > 0.2f || std::abs(p.b - q.b) > 0.2f)
                    ++count;
            }
        return count;
    }

    /// Where the figure is: the pixels that change when its node leaves the scene for a frame that
    /// moves nothing else.
    static std::vector<bool> figure(ZylGraphics::Scene* scene, ZylGraphics::SceneNode* node, const std::string& name)
    {
        frames(1, 0.0f);
        const ZylGraphics::Image with = screen(name);
        scene->removeSceneNode(node);
        frames(1, 0.0f);
        const ZylGraphics::Image without = screen(name + "-empty");
        scene->addSceneNode(node);
        std::vector<bool> mask(size_t(with.getWidth()) * size_t(with.getHeight()), false);
        for (int y = 0; y < std::min(with.getHeight(), without.getHeight()); ++y)
            for (int x = 0; x < std::min(with.getWidth(), without.getWidth()); ++x) {
                const Color p = with.getPixel(x, y), q = without.getPixel(x, y);
                mask[size_t(y) * size_t(with.getWidth()) + size_t(x)] =
                    std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.1f;
            }
        return mask;
    }

    /// The topmost row with at least three figure pixels; the height when there is none.
    static int topEdge(const std::vector<bool>& mask)
    {
        const int width = int(displaySize().x), height = int(displaySize().y);
        for (int y = 0; y < height; ++y) {
            int count = 0;
            for (int x = 0; x < width; ++x)
                count += mask[size_t(y) * size_t(width) + size_t(x)] ? 1 : 0;
            if (count >= 3)
                return y;
        }
        return height;
    }

    static inline SerkalaCharacterDemo::SerkalaCharacterDemo* app = nullptr;
    static inline fs::path folder, previous, characters, log;
    static inline TestPointer pointer;
    static inline ZylGUI::SdlPointerSource sdlPointer;
};

} // namespace CharacterScreensTest
