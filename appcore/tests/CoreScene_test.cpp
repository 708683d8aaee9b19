// The game core started in-process with the stock initialize (real window under the test's
// display, the Direct3D 9 renderer on OpenGL, OpenAL's null driver) in a folder of its own:
// scene and bloom orders, resize, vignette, F9, server-pushed states, backdrops and glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include "CoreTestSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCore/SerkalaCore.h"
#include "SerkalaCore/SerkalaCoreLibraryExtension.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Render/RenderQueue.h"

namespace {

namespace fs = std::filesystem;
using Serkala::SerkalaBackdropScene;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

using Lines = CoreTest::LogLines;

// Starts one real core for the whole suite and lets the tests work on it in turn, so anything a
// test leaves behind is met by the next one. Most input arrives as broadcast messages, such as a
// resize, a key, a server packet or a frame, and the results are read from the core's viewports,
// windows, states and backdrops right after the broadcast. Stub classes stand in for the menu and
// for one backdrop and record how they are called; this counter grows with each push of the menu
// stub. The first test relies on running before the others, because they push more states and
// register another backdrop.
int gMenuPushes = 0;

// A state without content that only counts its pushes, so a test can tell whether a requested
// state was really entered or is still waiting.
class Menu : public Serkala::ApplicationState {
public:
    void onPushed() override { ++gMenuPushes; }
    void onPopped() override {}
    void update(float) override {}
    bool isGUIBelowHidden() override { return true; }
    bool isViewportBelowHidden() override { return true; }
};

/// The core with its protected steps and frame hook reachable.
class TestCore : public Serkala::SerkalaCore {
public:
    using Serkala::SerkalaCore::onFrameStart;
    // Gives the tests write access to the inherited settings, which lets them override the bloom
    // strength and take the override out again.
    ZylEngine::Tools::ValueMap& configuration() { return mConfiguration; }
};

/// A backdrop that records the colours it is asked to show.
class ProbeBackdrop : public SerkalaBackdropScene {
public:
    static void* factory(const ValueMap&) { return new ProbeBackdrop(); }
    // One entry for each call, in order, so the steps of a fade can be compared with the expected
    // colours and their number shows when it stopped.
    std::vector<Color> shown;
    std::vector<float> frames;

protected:
    void onAddToScene(ZylGraphics::Scene*) override {}
    void onRemoveFromScene(ZylGraphics::Scene*) override {}
    void onUpdateBackgroundColor(const Color& color) override { shown.push_back(color); }
    void onFrame(float dt) override { frames.push_back(dt); }
};

class CoreScene : public ::testing::Test {
protected:
    // Runs once before the first test. Without a display it returns early and core stays null,
    // which SetUp turns into a failure and TearDownTestSuite takes as nothing to undo.
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        // The process id keeps test programs that run at the same time apart, and the removal
        // clears what an earlier run with the same id may have left.
        folder = fs::temp_directory_path() / ("serkala-core-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "work" / "media");
        fs::create_directories(folder / "work" / "config");
        fs::create_directory_symlink(fs::path(ZYL_TEST_SOURCE_DIR) / "media", folder / "work" / "media" / "serkala");
        fs::create_directory_symlink(fs::path(ZYL_TEST_BINARY_DIR) / "generated-media", folder / "work" / "media" / "shared");
        fs::create_directories(folder / "work" / "cache" / "constants");
        // The one constant the suite needs: the origin title "xyz", which the character name at
        // the end of checkGlyphs is built from.
        std::ofstream(folder / "work" / "cache" / "constants" / "origins.json")
            << R"({"species": {"veskari": {"origins": {"test-origin": {"origin-title": "xyz"}}}}})";
        std::ofstream(folder / "work" / "config" / "serkalaclient.extensions.xml") << "<extension path=\"libSerkalaCore.so\"/>\n";
        // Remembered before the change, so the teardown can go back. The core has to start inside
        // the work folder for relative paths to lead to the media, config and cache folders made
        // above.
        previous = fs::current_path();
        fs::current_path(folder / "work");
        // Set before initialize, so the save data and logs land under the temporary home and not
        // in the home of the person running the tests.
        setenv("HOME", (folder / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Has to be registered before initialize, because the start-up already pushes the
        // "MainMenu" state.
        Serkala::ApplicationState::addFactory("MainMenu", [](const ValueMap&) -> Serkala::ApplicationState* { return new Menu(); });
        core = new TestCore();
        core->initialize();
        // Attached after initialize, so start-up messages are not among these lines.
        lines = new Lines();
        dynamic_cast<ZylEngine::Services::LogService&>(*core->getService("LogService")).addListener(lines.get());
    }
    static void TearDownTestSuite()
    {
        if (!core)
            return;
        // The order matters: the core shuts down while the listener that its log service was given
        // is still held, and is deleted after that.
        core->shutdown();
        lines.release();
        delete core;
        core = nullptr;
        // The process leaves the folder before it is removed. The media links inside are deleted
        // as links, so the source and build folders they point to stay untouched.
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    void SetUp() override
    {
        if (!core)
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        // The listener is shared by the suite, so it is emptied to keep a test from finding
        // messages of an earlier one.
        lines->lines.clear();
    }

    void checkGlyphs();

    // The tests check the effect directly after this call, so they rely on listeners having run by
    // the time it returns. The cast to a reference throws if the service is of another type.
    static void broadcast(const std::string& name, const ValueMap& values)
    {
        dynamic_cast<ZylEngine::Services::MessageService&>(*core->getService("MessageService")).broadcastMessage(name, values);
    }
    static ValueMap frameValues(double delta)
    {
        ValueMap values;
        values["delta"] = Variant(delta);
        return values;
    }

    static inline TestCore* core = nullptr;
    static inline RefPointer<Lines> lines;
    static inline fs::path folder, previous;
};

// Needs the core as initialize left it: one menu push, no backdrop, and only the two stock
// backdrop classes registered. ProbeBackdrop would show up in the list once the backdrop test has
// run.
TEST_F(CoreScene, StartUpLeavesTheServicesTheMenuAndNoBackdrop)
{
    for (const char* name : {"ConstantsService", "ClientSimulationService", "SimulationServerConnection",
                             "ApplicationStateManager", "GuiService", "GraphicsService", "AudioService", "InputManager"})
        EXPECT_NE(core->findService(name), nullptr) << name;
    EXPECT_EQ(gMenuPushes, 1);
    EXPECT_EQ(core->getCurentBackdropScene(), nullptr);
    EXPECT_EQ(core->getSaveGameDataLocation(), (folder / "home" / "Documents" / "Serkala").string());
    EXPECT_TRUE(fs::exists(folder / "home" / "Documents" / "Serkala" / "Serkala.log"));
    std::vector<std::string> backdrops;
    ZylEngine::Services::ClassFactory::Get().getFactoryList(backdrops, "SerkalaBackdropScene");
    EXPECT_EQ(backdrops, (std::vector<std::string>{"FancyBackdropScene", "SimpleBackdropScene"}));
    // The themed window decorator is offered through the class factory and installed on no window.
    RefPointer<ZylGUI::WindowDecorator> decorator(ZylEngine::Services::ClassFactory::Get().createAs<ZylGUI::WindowDecorator>(
        "Serkala.SerkalaWindowDecorator", ValueMap()));
    ASSERT_NE(decorator, nullptr);
    EXPECT_TRUE(decorator->getOverrideWindowTitle());
    // Every glyph of the generated set loaded, with its size, at start-up.
    const auto& glyphs = core->getVeskariScriptTextures();
    ASSERT_EQ(glyphs.size(), 31u);
    for (const auto& [key, texture] : glyphs) {
        EXPECT_GE(texture->getHeight(), 80) << key;
        EXPECT_LE(texture->getHeight(), 120) << key;
    }
}

TEST_F(CoreScene, ViewportOrdersAndBloomSettings)
{
    ZylGraphics::RenderQueue& queue = ZylGraphics::RenderQueue::Get();
    // Looks the setting up anew on each call, so every check sees the value left by the latest
    // setBloomEnabled.
    auto strength = [] { return core->getPostEffectViewport()->getSceneSettings().at("bloomstrength").getAsFloat(); };
    EXPECT_FLOAT_EQ(strength(), 0.35f);
    EXPECT_TRUE(queue.getOrders(core->getApplicationViewport()).empty());
    // Called twice on purpose: the viewport must be queued once, which the comparison with the
    // single order 1000 shows.
    core->setApplicationSceneVisible(true);
    core->setApplicationSceneVisible(true);
    EXPECT_EQ(queue.getOrders(core->getApplicationViewport()), std::vector<int>{1000});
    // The second flag picks the order, 1900 without it and 2100 with it. Comparing with a list of
    // one also shows that the old order is taken out when the flag changes.
    core->setBloomEnabled(true, false);
    EXPECT_EQ(queue.getOrders(core->getPostEffectViewport()), std::vector<int>{1900});
    EXPECT_FLOAT_EQ(strength(), 0.25f);
    core->setBloomEnabled(true, true);
    EXPECT_EQ(queue.getOrders(core->getPostEffectViewport()), std::vector<int>{2100});
    // A strength given as text is converted and replaces the built-in one. The next call switches
    // bloom off, yet it still has to pass the 0.5 on to the viewport.
    core->configuration()["graphics.post-effects.bloom.strength"] = Variant("0.5");
    core->setBloomEnabled(false, true);
    EXPECT_TRUE(queue.getOrders(core->getPostEffectViewport()).empty());
    EXPECT_FLOAT_EQ(strength(), 0.5f);
    // The override is taken out again because the later tests share this configuration.
    core->configuration().erase("graphics.post-effects.bloom.strength");
    core->setApplicationSceneVisible(false);
    EXPECT_TRUE(queue.getOrders(core->getApplicationViewport()).empty());
    EXPECT_FALSE(core->getApplicationViewport()->getEnabled());
}

TEST_F(CoreScene, ResizeVignetteAndTheFrameRateWindow)
{
    ValueMap size;
    size["width"] = Variant(1280);
    size["height"] = Variant(720);
    broadcast("Window.OnResized", size);
    EXPECT_EQ(core->getConfiguration().at("Graphics.WindowedResolution").getVector2(), Vector2(1280, 720));
    EXPECT_NEAR(core->getApplicationCamera()->getProjection()->getAspectRatio(), 1.7778f, 1e-4f);
    EXPECT_EQ(core->getVignetteWindow()->getSize(), Vector2(1280, 720));
    // A 0 x 0 size must be ignored: the stored resolution stays and the camera keeps 1280 / 720 =
    // 1.7778, where 0 / 0 would give no usable ratio.
    size["width"] = Variant(0);
    size["height"] = Variant(0);
    broadcast("Window.OnResized", size);
    EXPECT_EQ(core->getConfiguration().at("Graphics.WindowedResolution").getVector2(), Vector2(1280, 720));
    EXPECT_NEAR(core->getApplicationCamera()->getProjection()->getAspectRatio(), 1.7778f, 1e-4f);

    struct Step {
        float strength;
        bool visible;
    };
    // Only a strength above zero shows the window. The -1 has to hide it again after 0.5 made it
    // visible, and NaN must count as not above zero, as it does in any ordered comparison.
    for (const Step& step : {Step{0.0f, false}, Step{0.5f, true}, Step{-1.0f, false}, Step{NAN, false}}) {
        core->setVignetteStrength(step.strength);
        EXPECT_EQ(core->getVignetteWindow()->getVisible(), step.visible) << step.strength;
        if (step.visible) {
            EXPECT_FLOAT_EQ(core->getVignetteWindow()->getOpacity(), 0.5f);
        }
    }

    ValueMap down, up;
    // A value of 1 is the key going down and 0 the key coming up. The window toggles on the way
    // up, and it does not exist until the first release.
    down["value"] = Variant(1.0f);
    up["value"] = Variant(0.0f);
    broadcast("Input.Devices.Keyboard.F9", down);
    EXPECT_EQ(core->getFrameRateWindow(), nullptr);
    broadcast("Input.Devices.Keyboard.F9", up);
    ASSERT_NE(core->getFrameRateWindow(), nullptr);
    EXPECT_TRUE(core->getFrameRateWindow()->getVisible());
    broadcast("Input.Devices.Keyboard.F9", down);
    EXPECT_TRUE(core->getFrameRateWindow()->getVisible());
    broadcast("Input.Devices.Keyboard.F9", up);
    EXPECT_FALSE(core->getFrameRateWindow()->getVisible());
    // A message without "value" must not count as a release, or the window would appear again.
    broadcast("Input.Devices.Keyboard.F9", ValueMap());
    EXPECT_FALSE(core->getFrameRateWindow()->getVisible());
    // The texts are refreshed once more than a second has passed on the display's timer.
    for (int i = 0; i < 300 && core->getFrameRateText()->getText().empty(); ++i) {
        // The refresh follows the real clock and not the 0.016 passed in, so the loop also sleeps.
        // 300 rounds of 10 ms allow at least three seconds, and the window is hidden all the
        // while.
        core->onFrameStart(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Texts like "59 / 60 fps" and "16.67 ms".
    const std::string rate = core->getFrameRateText()->getText();
    const std::string time = core->getFrameTimeText()->getText();
    // The ending " / 60 fps" has 9 characters, so a longer text has something in front of it,
    // which must start with a digit. The cast matters because isdigit is undefined for negative
    // char values.
    EXPECT_TRUE(rate.ends_with(" / 60 fps") && rate.size() > 9 && std::isdigit(static_cast<unsigned char>(rate[0]))) << rate;
    const size_t dot = time.find('.');
    // Requires two characters between the point and " ms": in "16.67 ms" the point is at 2 and the
    // size is 8, which is 2 + 6.
    EXPECT_TRUE(dot != std::string::npos && time.size() == dot + 6 && time.ends_with(" ms") && dot > 0) << time;
}

TEST_F(CoreScene, ServerPushesOnlyAllowedStatesAtTheNextFrame)
{
    Serkala::ApplicationStateManager& states = core->getStateManager();
    const size_t before = states.getStateCount();
    Serkala::ApplicationState::addFactory("Allowed", [](const ValueMap&) -> Serkala::ApplicationState* { return new Menu(); });
    core->addServerPushableState("Allowed");
    // On the allowed list but without a factory, so a request for it gets past the name check and
    // must still not be queued.
    core->addServerPushableState("AllowedButUnknown");
    const std::string packet = "SimulationServerConnection.OnPacket.SerkalaCore.SetState";
    ValueMap request;
    request["state"] = Variant("MainMenu");
    broadcast(packet, request);
    request["state"] = Variant("AllowedButUnknown");
    broadcast(packet, request);
    // The state may also be no text at all, or be absent as in the next message. Neither may queue
    // a push.
    request["state"] = Variant(42);
    broadcast(packet, request);
    broadcast(packet, ValueMap());
    EXPECT_EQ(states.getPendingPushCount(), 0u);
    EXPECT_TRUE(lines->contains("Refused the server's request for the application state: MainMenu"));
    request["state"] = Variant("Allowed");
    request["values"] = Variant(ValueMap());
    // Compared with the count so far, because earlier pushes are included. The broadcast only
    // queues the state, and its onPushed runs at the state manager's next frame start.
    const int pushes = gMenuPushes;
    broadcast(packet, request);
    EXPECT_EQ(states.getPendingPushCount(), 1u);
    EXPECT_EQ(gMenuPushes, pushes);
    states.onFrameStart(*core, 0.016f);
    EXPECT_EQ(gMenuPushes, pushes + 1);
    EXPECT_EQ(states.getStateCount(), before + 1);
    // Takes the extra state off again, since the following tests use the same manager.
    states.popState();
}

TEST_F(CoreScene, BackdropsAreCheckedSwitchedInsideHandlersAndFade)
{
    // The second text lists the base classes, including the name under which the first test looks
    // up the available backdrops.
    ZylEngine::Services::ClassFactory::Get().addClass<ProbeBackdrop>("ProbeBackdrop", "RefCounted,SerkalaBackdropScene");
    core->selectBackdropScene("SimpleBackdropScene");
    // Held here too, to look at it after it has been replaced.
    RefPointer<Serkala::SimpleBackdropScene> simple(dynamic_cast<Serkala::SimpleBackdropScene*>(core->getCurentBackdropScene()));
    ASSERT_NE(simple.get(), nullptr);
    ASSERT_NE(simple->getSkyNode(), nullptr);

    // A class that is no backdrop, and one without a factory: refused, the old one stays shown.
    for (const char* bad : {"Material", "NoSuchBackdrop"}) {
        core->selectBackdropScene(bad);
        EXPECT_EQ(core->getCurentBackdropScene(), simple.get()) << bad;
        // The sky node still being in the scene shows that the old backdrop was not taken down
        // before the new one turned out to be unusable.
        EXPECT_EQ(simple->getSkyNode()->getScene(), core->getApplicationScene()) << bad;
    }
    EXPECT_TRUE(lines->contains("Exception setting backdrop scene.  Error: A Factory has not been provided for type NoSuchBackdrop"));

    // Selected from inside a message handler.
    class Switcher : public ZylEngine::Base::MessageListener2 {
    public:
        // Replaces the current backdrop while the message service is in the middle of a broadcast,
        // so both the service and the backdrop have to stand a change during delivery.
        void onMessage(const std::string&, const ValueMap&) override { core->selectBackdropScene("FancyBackdropScene"); }
    };
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(*core->getService("MessageService"));
    RefPointer<Switcher> switcher(new Switcher());
    messages.addListener("Test.SwitchBackdrop", switcher.get());
    broadcast("Test.SwitchBackdrop", ValueMap());
    messages.removeListener("Test.SwitchBackdrop", switcher.get());
    // Not held by a reference here, so it is used only until the next selectBackdropScene call.
    auto* fancy = dynamic_cast<Serkala::FancyBackdropScene*>(core->getCurentBackdropScene());
    ASSERT_NE(fancy, nullptr);
    EXPECT_EQ(simple->getSkyNode()->getScene(), nullptr);

    // The colour reaches the first particle system only; frames move the splines.
    const Color c(0.1f, 0.6f, 0.3f, 1.0f);
    // A duration of 0 applies the colour at once: the values are read below without a frame in
    // between.
    fancy->setBackgroundColor(c, 0.0f);
    ASSERT_NE(fancy->getParticleInstance(0)->getValue("Color1"), nullptr);
    EXPECT_EQ(fancy->getParticleInstance(0)->getValue("Color4")->getColor().g, 0.6f);
    EXPECT_EQ(fancy->getParticleInstance(1)->getValue("Color1"), nullptr);
    EXPECT_EQ(fancy->getParticleInstance(2)->getValue("Color1"), nullptr);
    const float before = fancy->getAnimationTime();
    broadcast("Application.OnFrame", frameValues(0.5));
    EXPECT_FLOAT_EQ(fancy->getAnimationTime(), before + 0.5f);

    // The fade: thirds at 0.5 s frames of a 1.5 s fade, then exactly the colour and no more hooks.
    core->selectBackdropScene("ProbeBackdrop");
    auto* probe = dynamic_cast<ProbeBackdrop*>(core->getCurentBackdropScene());
    ASSERT_NE(probe, nullptr);
    // Taken before the fade begins, because the expected steps are interpolated from it.
    const Color start = probe->getCurrentBackgroundColor();
    const Color target(0.0f, 1.0f, 0.0f, 0.5f);
    probe->setBackgroundColor(target, 1.5f);
    EXPECT_TRUE(probe->shown.empty());
    for (int i = 0; i < 5; ++i)
        broadcast("Application.OnFrame", frameValues(0.5));
    // The five frames make 2.5 s, but the 1.5 s fade is complete after three. The other two must
    // add no colour.
    ASSERT_EQ(probe->shown.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        // The first two frames give t = 0.5 / 1.5 = 1/3 and 1.0 / 1.5 = 2/3. The third is compared
        // exactly below, as the fade must end on the target itself and not on a rounded value near
        // it.
        const float t = float(i + 1) / 3.0f;
        EXPECT_NEAR(probe->shown[i].r, start.r + (target.r - start.r) * t, 1e-5f);
        EXPECT_NEAR(probe->shown[i].g, start.g + (target.g - start.g) * t, 1e-5f);
        EXPECT_NEAR(probe->shown[i].a, start.a + (target.a - start.a) * t, 1e-5f);
    }
    EXPECT_EQ(probe->shown[2].r, target.r);
    EXPECT_EQ(probe->shown[2].g, target.g);
    EXPECT_EQ(probe->shown[2].a, target.a);
    EXPECT_EQ(probe->getBackgroundTargetColor().g, 1.0f);
    // A frame without "delta" advances 0.01 s.
    probe->frames.clear();
    // The recorded frames were cleared first, so the entry counted here can only come from this
    // message.
    broadcast("Application.OnFrame", ValueMap());
    ASSERT_EQ(probe->frames.size(), 1u);
    EXPECT_FLOAT_EQ(probe->frames[0], 0.01f);
    probe->restoreDefaultBackgroundColor(0.0f);
    EXPECT_EQ(probe->shown.back().r, 0.75f);
    EXPECT_EQ(probe->shown.back().b, 1.0f);

    // A destroyed backdrop leaves no listener behind.
    core->selectBackdropScene("");
    EXPECT_EQ(core->getCurentBackdropScene(), nullptr);
    broadcast("Application.OnFrame", frameValues(0.5));
}

// The checks live in a function of their own so that an engine exception is caught here and
// reported with its own message. A failed ASSERT in there returns from that function only.
TEST_F(CoreScene, GlyphKeysMeasuresTintAndCharacterNames)
{
    try {
        checkGlyphs();
    } catch (const ZylEngine::Exception& e) {
        FAIL() << e.getMessage();
    }
}

void CoreScene::checkGlyphs()
{
    struct Case {
        const char* text;
        std::vector<std::string> keys;
    };
    // Two-letter glyphs are matched before single letters and case is ignored: "Arena" takes "ar"
    // first, then "e", "n" and "a". Letters join only in the right order, so "hs" stays two keys.
    // Each space is a key, and digits and punctuation give none.
    const Case cases[] = {{"Arena", {"ar", "e", "n", "a"}},
                          {"ARENA", {"ar", "e", "n", "a"}},
                          {"shsh", {"sh", "sh"}},
                          {"hs", {"h", "s"}},
                          {"a  b", {"a", " ", " ", "b"}},
                          {"42!?", {}}};
    for (const Case& c : cases) {
        std::vector<std::string> keys;
        core->getVeskariScriptCharacters(c.text, keys);
        EXPECT_EQ(keys, c.keys) << c.text;
    }
    const auto& glyphs = core->getVeskariScriptTextures();
    const int ha = glyphs.at("a")->getHeight(), hb = glyphs.at("b")->getHeight();
    const int wa = glyphs.at("a")->getWidth(), wb = glyphs.at("b")->getWidth();
    RefPointer<ZylGraphics::Texture> texture(core->renderVeskariScript("a  b", Color(1, 0, 0, 1)));
    // The glyphs are stacked from top to bottom and each of the two spaces adds 10 rows, which
    // makes the 20 between them. The width is that of the wider glyph.
    EXPECT_EQ(texture->getHeight(), ha + 20 + hb);
    EXPECT_EQ(texture->getWidth(), std::max(wa, wb));
    ZylGraphics::Image image;
    texture->save(image);
    ASSERT_EQ(image.getWidth(), texture->getWidth());
    int glyphPixels = 0, clear = 0, wrong = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const unsigned char* p = image.getPixelBytes(x, y);
            // BGRA8 stores blue first, so red is byte 2 there and byte 0 otherwise. Green and
            // alpha are in the same place in both.
            const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8;
            const int r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2], a = p[3];
            if (a == 0)
                ++clear;
            else if (a > 128) {
                // Only pixels with an alpha above 128 are checked for the red tint. Those from 1
                // to 128, such as soft edges, are counted neither as glyph nor as clear.
                ++glyphPixels;
                wrong += !(r > 200 && g < 40 && b < 40);
            }
        }
    EXPECT_GT(glyphPixels, 50);
    EXPECT_GT(clear, glyphPixels);
    EXPECT_EQ(wrong, 0);
    // The two spaces: the rows between the glyphs are empty.
    for (int y = ha + 2; y < ha + 18; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            EXPECT_EQ(image.getPixelBytes(x, y)[3], 0) << x << "," << y;

    // A text that yields no keys still gives a texture, one pixel in size, and not null or a size
    // of zero.
    RefPointer<ZylGraphics::Texture> empty(core->renderVeskariScript("123", Color(1, 1, 1, 1)));
    EXPECT_EQ(empty->getWidth(), 1);
    EXPECT_EQ(empty->getHeight(), 1);

    /// A character whose name and origin are all it knows.
    class Character : public Serkala::SimulationObjectInstance {
    public:
        // Answers two paths and returns an empty value for any other. The name is used as it is,
        // while "test-origin" is the key to the title "xyz" in the constants written at set-up,
        // giving "abc da'xyz".
        Variant getValue(const std::string& path) const override
        {
            return path == "character.name" ? Variant("abc") : path == "character.origin" ? Variant("test-origin") : Variant();
        }
    };
    RefPointer<Character> character(new Character());
    EXPECT_EQ(Serkala::SerkalaCore::getCharacterName(character.get()), "abc da'xyz");
}

} // namespace
