// What the application tests share: the program started in-process once for the suite (real
// window under the test's display, the Direct3D 9 renderer on OpenGL, OpenAL's null driver, the
// built archive) in a temporary home, its settings file, its main menu, and the creation states
// its "Create New" makes, kept for the test to reach. The GUI follows a pointer of the test's own,
// never the display's, which other tests move.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramHarness.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGUI/GuiManager.h"

namespace ApplicationTest {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using DemoTest::findButton;
using DemoTest::readFile;

/// The program with its protected steps reachable.
class TestApplication : public SerkalaCharacterDemo::SerkalaCharacterDemo {
public:
    using SerkalaCharacterDemo::SerkalaCharacterDemo::onWindowResized;
};

/// The creation states made by the menu's "Create New", kept for the test to reach.
inline std::vector<RefPointer<CreateCharacterState>> gCreated;
inline Serkala::ApplicationState* createAndKeep(const ValueMap& values)
{
    auto* state = new CreateCharacterState(values);
    gCreated.emplace_back(state);
    return state;
}

inline void click(ZylGUI::Widget* button)
{
    ASSERT_NE(button, nullptr);
    button->onClicked(Vector2(1.0f, 1.0f));
}

class Application : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-app");
        previous = DemoTest::enterRunFolder(folder);
        app = new TestApplication();
        DemoTest::startProgram(*app);
        // Mended: the GUI read the display's one pointer, which other tests' programs move (a
        // camera drag warps it, xdotool moves it); landing on a link or a button between two
        // pictures of a window changed its hover colours, read as the window showing what lies
        // behind it. The program follows a pointer of the test's own.
        app->getDefaultGui().setPointerSource(&pointer);
        Serkala::ApplicationState::addFactory("CreateCharacter", &createAndKeep);
        root = app->getSaveGameDataLocation();
    }
    static void TearDownTestSuite()
    {
        if (!app)
            return;
        gCreated.clear();
        app->getDefaultGui().setPointerSource(nullptr);
        app->shutdown();
        delete app;
        app = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
    }

    static fs::path configPath() { return app->getConfigurationFilePath(); }
    static ValueMap configFile()
    {
        ValueMap map;
        ZylEngine::Tools::readValueMapFromJSON(readFile(configPath()), map, true);
        return map;
    }
    static void frames(int count) { DemoTest::runFrames(*app, count); }
    static CreateCharacterState* createNew()
    {
        const size_t before = gCreated.size();
        try {
            click(findButton(menu(), "Create New"));
        } catch (const ZylEngine::Exception& e) {
            ADD_FAILURE() << e.getMessage();
            return nullptr;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return nullptr;
        }
        frames(1);
        return gCreated.size() == before + 1 ? gCreated.back().get() : nullptr;
    }
    static ZylGUI::Window* menu()
    {
        // The menu window holds the registered widgets.
        ZylGUI::Widget* quit = MainMenuState::getMenuRegistry().at(1010).front().get();
        return quit->getWindow();
    }
    static ZylGUI::GuiManager& gui() { return app->getDefaultGui(); }
    /// Clicks "Done" of the visible view; true when a visible window showed the name.
    static bool leaveView(const std::string& name)
    {
        ZylGUI::Widget* done = nullptr;
        bool named = false;
        for (ZylGUI::Window* window : gui().getWindowOrder()) {
            if (!window->getVisible())
                continue;
            if (ZylGUI::Widget* button = findButton(window, "Done"))
                done = button;
            for (const auto& child : window->getRoot()->getChildren())
                named = named || (child->getClassName() == "TextWidget" && child->getText() == name);
        }
        click(done);
        return named;
    }

    /// Where the program's GUI finds the pointer: outside every window unless a test moves it.
    static inline DemoTest::TestPointer pointer;
    static inline TestApplication* app = nullptr;
    static inline fs::path folder, previous, root;
};

} // namespace ApplicationTest
