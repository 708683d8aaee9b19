// What the main menu's web windows' tests share: the program started in-process once for the suite
// (temporary home, the built archive, links to a recording opener) talking to the web site
// stand-in on a free port, its main menu state kept for the test to reach, the site's answers
// handed on as the update request hands them, frames, and screenshots in <build>/test-shots.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "MenuApplication.h"
#include "ProgramHarness.h"
#include "SerkalaCharacterDemo/LiveData.h"
#include "SerkalaCharacterDemo/MainMenuState.h"
#include "SerkalaCharacterDemo/SerkalaCharacterDemo.h"
#include "StandIn.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Render/Renderer.h"

namespace WebWindowsTest {

namespace fs = std::filesystem;
using namespace SerkalaCharacterDemo;
using ZylEngine::Math::Vector2;
using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

using DemoTest::gMenu;
using DemoTest::readFile;
using TestApplication = DemoTest::MenuApplication;

class WebWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        folder = DemoTest::makeRunFolder("serkala-demo-web");
        fs::create_directories(folder / "site");
        site = new StandIn("python3", SERKALA_WEBSERVICE_SERVER, SERKALA_WEBSERVICE_SEED_DIR,
                           (folder / "site" / "site.db").string());
        previous = DemoTest::enterRunFolder(folder);
        setenv("SERKALA_WEB_SITE", site->address().c_str(), 1);
        // Links go to a recording opener instead of the desktop's.
        DemoTest::recordOpens(folder);
        app = new TestApplication();
        DemoTest::startProgram(*app);
        root = app->getSaveGameDataLocation();
        shots = DemoTest::shotsFolder();
        // The site's answer at start-up and the slide pictures it names have all arrived.
        framesUntil([] { return DemoTest::startupDownloadsCached(root / "cache"); });
    }
    static void TearDownTestSuite()
    {
        Timer::setTime(0.0);
        if (app) {
            gMenu = nullptr;
            app->shutdown();
            delete app;
            app = nullptr;
        }
        delete site;
        site = nullptr;
        DemoTest::leaveRunFolder(folder, previous);
    }
    void SetUp() override
    {
        if (!app)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        ASSERT_FALSE(site->address().empty()) << "the stand-in did not start";
        ASSERT_NE(gMenu, nullptr);
    }
    void TearDown() override { Timer::setTime(0.0); }

    static void frames(int count) { DemoTest::runFrames(*app, count); }
    /// Frames until the condition holds, at most 30 s.
    static bool framesUntil(const std::function<bool()>& condition)
    {
        return DemoTest::runFramesUntil(*app, condition, 30.0);
    }
    static void broadcast(const std::string& name, const ValueMap& values)
    {
        dynamic_cast<ZylEngine::Services::MessageService&>(*app->getService("MessageService")).broadcastMessage(name, values);
    }
    /// An answer of the web site as the update request hands it on.
    static void answer(const ValueMap& channels)
    {
        broadcast("Application.SetLiveMessageData", ValueMap{{"channels", Variant(channels)}});
    }
    /// The seed's channels with the stand-in's address in them.
    static ValueMap seedChannels()
    {
        ValueMap channels;
        for (const std::string& name : LiveData::channelNames()) {
            std::string text = readFile(fs::path(ZYL_TEST_BINARY_DIR) / "fixtures" / "webservice-seed" / "channels" /
                                        (name + ".json"));
            for (size_t at = text.find("{{site}}"); at != std::string::npos; at = text.find("{{site}}"))
                text.replace(at, 8, site->address());
            ValueMap map;
            ZylEngine::Tools::readValueMapFromJSON(text, map);
            channels[name] = Variant(map);
        }
        return channels;
    }
    static void screenshot(const std::string& name)
    {
        frames(3);
        ZylGraphics::Renderer::Get()->saveScreenshot((shots / name).string(), false);
        EXPECT_TRUE(fs::exists(shots / name)) << name;
    }
    static std::string log() { return readFile(app->getLogFilePath() + ".log"); }

    static inline TestApplication* app = nullptr;
    static inline StandIn* site = nullptr;
    static inline fs::path folder, previous, root, shots;
};

} // namespace WebWindowsTest
