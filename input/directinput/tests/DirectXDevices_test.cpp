/*
 * Checks the keyboard, mouse and joystick devices against a scripted DirectInput, with no real
 * hardware or window. A test scripts key, button, axis or focus changes, ticks the manager, and
 * compares the recorded messages, written as device/element/id/value/modifiers. Devices need a
 * tick with focus to be acquired, so the keyboard and mouse fixtures spend one in their
 * constructors, while joystick tests first script controllers and then create the devices. The
 * scripted state is global, so the start-up tests reset it between rounds. The last tests cover
 * both ways of starting the plug-in and a camera moved by a key.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ScriptedFixture.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ExtensionManager.h"
#include "ZylGraphics/Scene/Camera.h"
#include "ZylGraphics/Scene/Scene.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylInput/KeyID.h"
#include "ZylInput/SimpleCameraController.h"

using namespace ZylDirectXInput;
using namespace ZylInput;
using ZylDInput::DIJOYSTATE2;
using ZylEngine::Tools::RefPointer;
namespace Scripted = ZylDInput::Scripted;
using Lines = std::vector<std::string>;

namespace {

// The device is shared by the test and the manager. Its first tick only acquires it, so that tick
// is spent here and the keys a test scripts are read by the test's own first tick.
struct KeyboardTest : ::testing::Test {
    ZylInputTest::PluginFixture plugin;
    RefPointer<DirectXKeyboardDevice> keyboard{new DirectXKeyboardDevice};

    KeyboardTest()
    {
        plugin.manager->addInputDevice(keyboard);
        plugin.tick(); // acquires
    }
};

struct MouseTest : ::testing::Test {
    ZylInputTest::PluginFixture plugin;
    RefPointer<DirectXMouseDevice> mouse{new DirectXMouseDevice};

    // As with the keyboard, the device is added and ticked once, so that a test's first tick
    // already reads scripted input.
    MouseTest()
    {
        plugin.manager->addInputDevice(mouse);
        plugin.tick();
    }
};

} // namespace

TEST_F(KeyboardTest, FirstTickAcquiresAndSendsNothing)
{
    ZylInputTest::PluginFixture other; // a fresh keyboard: a key pressed before it is acquired is not seen
    RefPointer<DirectXKeyboardDevice> fresh(new DirectXKeyboardDevice);
    other.manager->addInputDevice(fresh);
    Scripted::key(KEY_A, true);
    // Clears what the set-up recorded, so the list below starts with the calls of this one tick.
    Scripted::clearCalls();
    other.tick();
    EXPECT_TRUE(other.recorder->messages.empty());
    const auto calls = Scripted::calls();
    ASSERT_GE(calls.size(), 2u);
    // The device does not acquire up front: it tries to read, the read fails, and the acquire
    // follows. The same path serves the first tick and a later loss.
    EXPECT_EQ(calls[0], "Keyboard.GetDeviceData = 0x8007000C");
    EXPECT_EQ(calls[1], "Keyboard.Acquire");
}

TEST_F(KeyboardTest, KeysModifiersAndNames)
{
    Scripted::key(KEY_LEFT_CONTROL, true);
    Scripted::key(KEY_RIGHT_ALT, true);
    Scripted::key(KEY_A, true);
    Scripted::key(KEY_A, true); // a repeated down: one message
    Scripted::key(KEY_RIGHT_ALT, false);
    Scripted::key(KEY_LEFT_CONTROL, false);
    Scripted::key(KEY_CAPS_LOCK, true);
    Scripted::key(KEY_LEFT_SHIFT, true);
    plugin.tick();
    // The last field is the modifier mask after the change itself: Shift adds 1, Control 2, Alt 4
    // and Caps Lock 8. Control gives 2, Alt raises it to 6, the two releases bring it to 2 and 0,
    // then Caps Lock gives 8 and Shift 9.
    EXPECT_EQ(plugin.recorder->take(),
              (Lines{"Keyboard/Left Control/29/1/2", "Keyboard/Right Alt/184/1/6", "Keyboard/A/30/1/6",
                     "Keyboard/Right Alt/184/0/2", "Keyboard/Left Control/29/0/0", "Keyboard/Caps Lock/58/1/8",
                     "Keyboard/Left Shift/42/1/9"}));
    EXPECT_EQ(plugin.manager->getCurrentMods(), 9);

    // Releasing Caps Lock takes the mask from 9 to 1, so its bit follows the key being held and
    // not the toggled lock.
    Scripted::key(KEY_CAPS_LOCK, false);
    Scripted::key(KEY_LEFT_SHIFT, false);
    Scripted::key(156, true); // keypad Enter: no KeyID, but its state is kept
    Scripted::key(KEY_PRINT_SCREEN, true);
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(),
              (Lines{"Keyboard/Caps Lock/58/0/1", "Keyboard/Left Shift/42/0/0", "Keyboard//183/1/0"}));
    EXPECT_TRUE(keyboard->isKeyDown(156));
    // Print Screen is reported but has no name, so the broadcast name ends with the dot. A
    // receiver has to tell such a key by its element-id.
    EXPECT_EQ(plugin.fixture.broadcasts->messages.back().name, "Input.Devices.Keyboard.");
    EXPECT_EQ(plugin.fixture.broadcasts->messages.back().values.at("element-id").getInteger(), 183);

    Scripted::key(156, true);
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty());
}

TEST_F(KeyboardTest, KeyIDsOfScanCodes)
{
    std::set<int> reported;
    for (const auto& [id, name] : getKeyNameTable())
        reported.insert(id);
    // Print Screen is added by hand because it has an id to report but no name. The set is then
    // the full list of codes that may be reported.
    reported.insert(KEY_PRINT_SCREEN);
    ASSERT_EQ(reported.size(), 94u);
    EXPECT_FALSE(reported.count(KEY_NUMPAD_MULTIPLY));
    // The range runs past both ends of the 0 to 255 key codes, so negative and too large codes
    // must give -1 as well, just like codes with no id.
    for (int code = -5; code < 300; ++code)
        EXPECT_EQ(keyboard->getZylKeyID(code), reported.count(code) ? code : -1) << code;
    EXPECT_EQ(keyboard->getKeyName(KEY_NUMPAD_DIVIDE), "");
    EXPECT_EQ(keyboard->getKeyName(KEY_BACKSLASH), "\\");
    EXPECT_EQ(keyboard->getKeyName(KEY_PAGE_DOWN), "Page Down");
}

TEST_F(KeyboardTest, FocusLossReleasesHeldKeysAndRegainForgetsStates)
{
    Scripted::key(KEY_W, true);
    // Key 156 has no id and sends nothing, yet its state is stored. It shows below that losing the
    // focus clears such silent keys too.
    Scripted::key(156, true);
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Keyboard/W/17/1/0"}));

    Scripted::setFocus(false);
    Scripted::key(KEY_W, false); // lost with the focus
    plugin.tick();
    // The release comes from the device's stored state, since the real one never arrived. Without
    // it, whatever W drives would carry on while the program is in the background.
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Keyboard/W/17/0/0"}));
    // Two more ticks without focus show that the release is sent once and not on each failed read.
    plugin.tick();
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty()); // silent while in the background
    EXPECT_FALSE(keyboard->isKeyDown(156));

    Scripted::setFocus(true);
    plugin.tick(); // acquires again
    // The stored state is already up, so this release changes nothing and only the press after it
    // is sent.
    Scripted::key(KEY_W, false);
    Scripted::key(KEY_W, true);
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Keyboard/W/17/1/0"}));

    // Taken away while the focus stays: re-acquired at once, states forgotten.
    Scripted::loseDevice("Keyboard");
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Keyboard/W/17/0/0"}));
    // W was reported as released when the device was lost, so the real release must not produce a
    // second message.
    Scripted::key(KEY_W, false);
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty());
}

TEST_F(KeyboardTest, FlushDoesNotLeaveAKeyStuck)
{
    Scripted::key(KEY_A, true);
    plugin.tick();
    Scripted::key(KEY_A, false); // discarded by the flush
    plugin.recorder->messages.clear();
    // The flush throws away the pending release of A, so the device sends one itself and forgets
    // the key. Otherwise A would stay down in its state and the next press would be dropped as a
    // repeat.
    plugin.manager->clearCachedStates();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Keyboard/A/30/0/0"}));
    Scripted::key(KEY_A, true);
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Keyboard/A/30/1/0"}));
}

TEST_F(KeyboardTest, OpenFailuresThrowAndReleaseTheDevice)
{
    const std::pair<const char*, const char*> cases[] = {
        {"CreateDevice", "Unable to create DX8Input keyboard device"},
        {"SetDataFormat", "Unable to set DX8Input keyboard format"},
        {"SetCooperativeLevel", "Unable to set DX8Input keyboard cooperative level"},
        {"SetProperty", "Unable to set keyboard to buffered mode"},
    };
    for (const auto& [call, message] : cases) {
        // Leaves a single failing call per round. Failures from earlier rounds would stop the
        // opening sooner and give the wrong message.
        Scripted::clearFailures();
        Scripted::setFailure("Keyboard", call, ZylDInput::DIERR_GENERIC);
        Scripted::clearCalls();
        RefPointer<DirectXKeyboardDevice> other(new DirectXKeyboardDevice);
        try {
            plugin.manager->addInputDevice(other);
            ADD_FAILURE() << call;
        } catch (const ZylEngine::Exception& e) {
            EXPECT_EQ(e.getMessage(), message);
        }
        // Taken while the device object is still alive, so a Release at the end of the list comes
        // from the failed opening and not from the destructor.
        const auto calls = Scripted::calls();
        // When CreateDevice itself fails there is no device to release.
        if (std::string(call) != "CreateDevice") {
            EXPECT_EQ(calls.back(), "Keyboard.Release") << call;
        }
    }
    // Just the fixture's own keyboard is left: a device whose opening throws is not kept by the
    // manager.
    EXPECT_EQ(plugin.manager->getDevices().size(), 1u);
}

TEST_F(MouseTest, ButtonsAndMovement)
{
    Scripted::mouseButton(0, true);
    Scripted::mouseButton(0, false);
    Scripted::mouseButton(3, true); // the fourth button sends nothing
    Scripted::mouseMove(5, -3, 0);
    plugin.tick();
    // Both the press and the release show up although they fall within one tick, so short clicks
    // are not lost. Button changes come first, then the axes.
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Mouse/Left Button/0/1/0", "Mouse/Left Button/0/0/0",
                                              "Mouse/X Axis/0/5/0", "Mouse/Y Axis/1/-3/0"}));
    // Movement is relative, so a tick without new movement sends nothing and does not repeat 5 and
    // -3.
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty());
    Scripted::mouseMove(0, 0, 120);
    Scripted::mouseButton(2, true);
    Scripted::mouseButton(1, true);
    plugin.tick();
    // The buttons keep the order in which they were pressed, centre before right. The wheel was
    // scripted first but comes last, since axis movement is sent after the buttons.
    EXPECT_EQ(plugin.recorder->take(),
              (Lines{"Mouse/Center Button/2/1/0", "Mouse/Right Button/1/1/0", "Mouse/Z Axis/2/120/0"}));
}

TEST_F(MouseTest, LostReadsSendNothingStale)
{
    Scripted::mouseButton(0, true);
    Scripted::mouseMove(4, 4, 0);
    plugin.tick();
    // Left button, X axis and Y axis.
    EXPECT_EQ(plugin.recorder->take().size(), 3u);
    Scripted::mouseButton(0, false);
    Scripted::mouseMove(7, 0, 0);
    Scripted::loseDevice("Mouse");
    plugin.tick(); // re-acquired: nothing from before, nothing repeated
    EXPECT_TRUE(plugin.recorder->messages.empty());

    Scripted::setFocus(false);
    Scripted::mouseMove(7, 0, 0);
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty());
    Scripted::setFocus(true);
    plugin.tick();
    Scripted::mouseMove(1, 0, 0);
    plugin.tick();
    // The 7 moved without focus is dropped and not added up: the message says 1, not 8.
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Mouse/X Axis/0/1/0"}));
}

namespace {

// Starts with no devices at all. A test adds scripted controllers, calls createJoyDevices() and
// then ticks; controllers added after that call are not picked up.
struct JoystickTest : ::testing::Test {
    ZylInputTest::PluginFixture plugin;

    void addControllers(int count)
    {
        for (int i = 0; i < count; ++i) {
            Scripted::Controller controller;
            // These names address the scripted hardware in setFailure() and set(). The messages
            // carry the manager's own names, so Pad 0 speaks as Joystick 1.
            controller.name = "Pad " + std::to_string(i);
            Scripted::addController(controller);
        }
    }
    void set(const std::string& name, const std::function<void(DIJOYSTATE2&)>& change)
    {
        // Every call starts from the centred state, so whatever an earlier call moved or pressed
        // goes back to rest unless it is set again.
        DIJOYSTATE2 state = Scripted::centredState();
        change(state);
        Scripted::setControllerState(name, state);
    }
};

} // namespace

TEST_F(JoystickTest, SignalsRangesAndNames)
{
    addControllers(3);
    // This error is not DIERR_OTHERAPPHASPRIO, the one Acquire failure that is tolerated, so Pad 1
    // is dropped and Pad 2 takes the name Joystick 2.
    Scripted::setFailure("Pad 1", "Acquire", ZylDInput::DIERR_GENERIC);
    plugin.manager->createJoyDevices();
    ASSERT_EQ(plugin.manager->getDevices().size(), 2u);
    EXPECT_EQ(plugin.manager->getJoystickCount(), 2);
    std::vector<std::string> names;
    for (const auto& device : plugin.manager->getDevices())
        names.push_back(static_cast<DirectXJoyDevice*>(device.get())->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Joystick 1", "Joystick 2"}));
    EXPECT_EQ(Scripted::axisRange("Pad 2", 0), (std::pair<ZylDInput::LONG, ZylDInput::LONG>(-1000, 1000)));
    // Checking axis 7 besides axis 0 shows that the range callback went on past the first axis.
    EXPECT_EQ(Scripted::axisRange("Pad 2", 7), (std::pair<ZylDInput::LONG, ZylDInput::LONG>(-1000, 1000)));

    std::list<InputSignal> buttons, axes;
    plugin.manager->getSignalList(buttons, "button");
    plugin.manager->getSignalList(axes, "axismotion");
    // 36 signals for each of the two joysticks: 16 axes, 16 buttons and the 4 hat directions,
    // which are listed as buttons.
    EXPECT_EQ(buttons.size() + axes.size(), 72u);
    std::list<InputSignal> all;
    plugin.manager->getSignalList(all, "button");
    EXPECT_EQ(all.front(), InputSignal("Joystick 1", "button", "Button 1"));
    EXPECT_EQ(all.back(), InputSignal("Joystick 2", "button", "Hat Left"));
    EXPECT_EQ(axes.front(), InputSignal("Joystick 1", "axismotion", "Axis 1"));
    EXPECT_EQ(axes.back(), InputSignal("Joystick 2", "axismotion", "Axis 16"));

    Scripted::setFailure("DirectInput", "EnumDevices", ZylDInput::DIERR_GENERIC);
    try {
        plugin.manager->createJoyDevices();
        ADD_FAILURE();
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unable to enumerate joystick devices");
    }
}

TEST_F(JoystickTest, AxesDeadZoneAndRepeats)
{
    addControllers(1);
    plugin.manager->createJoyDevices();
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty()); // centred hat at start: no spurious release

    set("Pad 0", [](DIJOYSTATE2& s) { s.lX = 100; });
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty());
    set("Pad 0", [](DIJOYSTATE2& s) { s.lX = 101; });
    // The dead zone includes its limit: 100 is silent, while 101 is sent as 101 / 1000 = 0.101,
    // without subtracting the dead zone.
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Axis 1/0/0.101/0"}));
    set("Pad 0", [](DIJOYSTATE2& s) { s.lX = 500; });
    plugin.tick();
    // A deflected axis is sent again on every tick, even when unchanged, so two ticks give two
    // lines of 0.5.
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Axis 1/0/0.5/0", "Joystick 1/Axis 1/0/0.5/0"}));
    set("Pad 0", [](DIJOYSTATE2& s) { s.lX = 0; });
    plugin.tick();
    // Coming back to rest sends a single 0, which tells receivers to stop; the second tick is
    // silent.
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Axis 1/0/0/0"}));

    set("Pad 0", [](DIJOYSTATE2& s) {
        // Axis numbers do not follow the order of the state's fields: lRz is Axis 4, lRx is Axis 5
        // and the first slider is Axis 10. The id is one less than the number in the name.
        s.rglSlider[0] = -1000;
        s.lRz = 300;
        s.lRx = -200;
        // DirectInput marks a pressed button by the high bit of its byte.
        s.rgbButtons[0] = 0x80;
        s.rgbButtons[16] = 0x80; // button 17 is never sent
    });
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Axis 4/3/0.3/0", "Joystick 1/Axis 5/4/-0.2/0",
                                              "Joystick 1/Axis 10/9/-1/0", "Joystick 1/Button 1/0/1/0"}));
}

TEST_F(JoystickTest, HatDirections)
{
    addControllers(1);
    plugin.manager->createJoyDevices();
    plugin.tick();
    set("Pad 0", [](DIJOYSTATE2& s) { s.rgdwPOV[0] = 9000; });
    plugin.tick();
    // Hat readings are hundredths of a degree clockwise from up, so 9000 is right.
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Hat Right/0/1/0"}));
    set("Pad 0", [](DIJOYSTATE2& s) { s.rgdwPOV[0] = 4500; });
    plugin.tick();
    // The hat has two slots, and the id tells which one a direction is in. At 4500 Up takes slot 0
    // and Right moves to slot 1, so Right is released with id 0 and pressed again with id 1.
    EXPECT_EQ(plugin.recorder->take(),
              (Lines{"Joystick 1/Hat Right/0/0/0", "Joystick 1/Hat Up/0/1/0", "Joystick 1/Hat Right/1/1/0"}));

    using H = DirectXJoyDevice::HatButtonID;
    // Up alone covers 33751 through 35999 and 0 through 2250; 2251 adds Right and 33750 adds Left.
    // In a diagonal Up comes first, but Down comes second after Left or Right. A low word of
    // 0xFFFF means centred whatever the high word holds, as 0x0001FFFF shows.
    const std::tuple<uint32_t, H, H> readings[] = {
        {0, H::HAT_UP, H::HAT_NONE},        {2250, H::HAT_UP, H::HAT_NONE},    {33751, H::HAT_UP, H::HAT_NONE},
        {35999, H::HAT_UP, H::HAT_NONE},    {33750, H::HAT_UP, H::HAT_LEFT},   {2251, H::HAT_UP, H::HAT_RIGHT},
        {9000, H::HAT_RIGHT, H::HAT_NONE},  {13500, H::HAT_RIGHT, H::HAT_DOWN}, {18000, H::HAT_DOWN, H::HAT_NONE},
        {22500, H::HAT_LEFT, H::HAT_DOWN},  {27000, H::HAT_LEFT, H::HAT_NONE}, {0xFFFFFFFF, H::HAT_NONE, H::HAT_NONE},
        {0x0001FFFF, H::HAT_NONE, H::HAT_NONE},
    };
    for (const auto& [reading, first, second] : readings) {
        H directions[2];
        DirectXJoyDevice::getHatButtonID(reading, directions);
        EXPECT_EQ(directions[0], first) << reading;
        EXPECT_EQ(directions[1], second) << reading;
    }
}

TEST_F(JoystickTest, HatHeldAtStartIsReportedAndLossIsQuiet)
{
    Scripted::Controller controller;
    controller.name = "Pad";
    // A reading of 0 means up and not centred. It is in place before the first tick, which must
    // report it as a press.
    controller.state.rgdwPOV[0] = 0;
    Scripted::addController(controller);
    plugin.manager->createJoyDevices();
    plugin.tick();
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Hat Up/0/1/0"}));

    Scripted::setFocus(false);
    set("Pad", [](DIJOYSTATE2& s) { s.rgbButtons[3] = 0x80; });
    plugin.tick();
    EXPECT_TRUE(plugin.recorder->messages.empty());
    Scripted::setFocus(true);
    plugin.tick(); // the stored states survive: the differences are sent
    // A joystick sends no releases when the focus goes; it keeps its last state and compares after
    // the return. set() began from the centred state, so Up is released while button 4 is pressed.
    // Both arrive in the very tick that acquires the device again.
    EXPECT_EQ(plugin.recorder->take(), (Lines{"Joystick 1/Hat Up/0/0/0", "Joystick 1/Button 4/3/1/0"}));
}

// Start-up through the library entry and through the extension manager.
TEST(DirectXInputStartup, LibraryEntryAndPluginLoader)
{
    ZylInputTest::ScriptedInput scripted;
    for (int viaLoader = 0; viaLoader < 2; ++viaLoader) {
        // Removes the controllers of the previous round; otherwise the second round would find
        // four instead of two.
        ZylDInput::Scripted::reset();
        Scripted::Controller pad;
        pad.name = "Pad";
        Scripted::addController(pad);
        // The same controller twice: equal hardware names still give two devices with different
        // joystick names.
        Scripted::addController(pad);
        ZylInputTest::CoreFixture<> fixture;
        if (viaLoader) {
            auto* extensions = new ZylEngine::Services::ExtensionManager;
            fixture.core.addService("ExtensionManager", extensions);
            // Loading also initialises the extension, so the manager is already registered when it
            // is looked up below.
            extensions->loadExtension("libZylDirectXInput.so", ZylEngine::Tools::ValueMap());
            EXPECT_STREQ(extensions->getExtension("ZylDirectXInput")->getAuthor(), "Halvern Inc");
        } else {
            ZylDirectXInputLibrary_Initialize(fixture.core);
        }
        auto* manager = dynamic_cast<DirectXInputManager*>(fixture.core.getService("InputManager"));
        ASSERT_NE(manager, nullptr);
        // Keyboard, mouse and two joysticks, in the order in which the extension adds them. The
        // checks below walk the list and depend on that order.
        ASSERT_EQ(manager->getDevices().size(), 4u);
        auto it = manager->getDevices().begin();
        EXPECT_NE(dynamic_cast<DirectXKeyboardDevice*>(it->get()), nullptr);
        EXPECT_NE(dynamic_cast<DirectXMouseDevice*>((++it)->get()), nullptr);
        EXPECT_EQ(dynamic_cast<DirectXJoyDevice*>((++it)->get())->getName(), "Joystick 1");
        EXPECT_EQ(dynamic_cast<DirectXJoyDevice*>((++it)->get())->getName(), "Joystick 2");
        EXPECT_TRUE(fixture.logged("No Key Bindings specified.  No bindings set."));
        fixture.core.shutdown();
    }

    // No controller attached: the keyboard and the mouse only.
    {
        ZylDInput::Scripted::reset();
        ZylInputTest::CoreFixture<> fixture;
        ZylDirectXInputLibrary_Initialize(fixture.core);
        auto* manager = dynamic_cast<DirectXInputManager*>(fixture.core.getService("InputManager"));
        EXPECT_EQ(manager->getDevices().size(), 2u);
        EXPECT_EQ(manager->getJoystickCount(), 0);
        fixture.core.shutdown();
    }

    // A core that already has an input manager: the registration throws, no device is made.
    ZylDInput::Scripted::reset();
    ZylInputTest::CoreFixture<> fixture;
    fixture.core.addService("InputManager", new InputManager);
    ZylDInput::Scripted::clearCalls();
    try {
        ZylDirectXInputLibrary_Initialize(fixture.core);
        ADD_FAILURE();
    } catch (const ZylEngine::Exception& e) {
        EXPECT_EQ(e.getMessage(), "Service of type 'InputManager' already exists");
    }
    // The manager object is still constructed before the core refuses it, so calls that start
    // DirectInput may appear here. What must not appear is the creation of a device.
    for (const auto& call : ZylDInput::Scripted::calls())
        EXPECT_EQ(call.find("CreateDevice"), std::string::npos) << call;

    ZylDInput::Scripted::setFailure("DirectInput", "DirectInput8Create", ZylDInput::DIERR_GENERIC);
    EXPECT_THROW(DirectXInputManager(), ZylEngine::Exception);
}

TEST(DirectXInputStartup, StartingWithoutFocusKeepsEveryDeviceSilentUntilFocusComes)
{
    ZylInputTest::ScriptedInput scripted;
    Scripted::setFocus(false);
    Scripted::Controller pad;
    pad.name = "Pad";
    pad.state.rgbButtons[0] = 0x80;
    Scripted::addController(pad);
    ZylInputTest::CoreFixture<> fixture;
    ZylDirectXInputLibrary_Initialize(fixture.core);
    auto* manager = dynamic_cast<DirectXInputManager*>(fixture.core.getService("InputManager"));
    // All three devices are kept although none can be acquired yet; the pad's Acquire failure for
    // lack of focus is the tolerated one.
    ASSERT_EQ(manager->getDevices().size(), 3u);
    RefPointer<ZylInputTest::MessageRecorder> recorder(new ZylInputTest::MessageRecorder);
    manager->addCallback(recorder);
    manager->onFrameStart(fixture.core, 0.016f);
    EXPECT_TRUE(recorder->messages.empty());
    Scripted::setFocus(true);
    manager->onFrameStart(fixture.core, 0.016f);
    // Pressed only after the frame that acquires the keyboard, because a key that goes down
    // earlier is not seen. The pad's button was held all along and is still reported, since a
    // joystick is compared by its state.
    Scripted::key(KEY_SPACE, true);
    manager->onFrameStart(fixture.core, 0.016f);
    EXPECT_EQ(recorder->take(), (Lines{"Joystick 1/Button 1/0/1/0", "Keyboard/Space/57/1/0"}));
}

// The simple camera controller driven by the scripted keyboard through its default bindings.
TEST_F(KeyboardTest, ScriptedKeyMovesTheCameraNode)
{
    RefPointer<ZylGraphics::Scene> scene(new ZylGraphics::Scene);
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode);
    RefPointer<ZylGraphics::Camera> camera(new ZylGraphics::Camera);
    // The controller is given only the camera, yet it is the node holding the camera that moves,
    // so the camera has to be attached first.
    node->addRenderable(camera);
    scene->addSceneNode(node);
    RefPointer<SimpleCameraController> controller(new SimpleCameraController(camera));
    // The actions are registered, then bound to their default signals, and finally their group is
    // enabled.
    controller->registerActions("Editor.Camera");
    controller->bindDefaultSignals("Editor.Camera");
    plugin.manager->setGroupEnabled("Editor.Camera", true);

    ZylEngine::Tools::ValueMap frame;
    frame["delta"] = ZylEngine::Tools::Variant(0.02);
    Scripted::key(KEY_W, true);
    plugin.tick();
    // The tick only delivers the key. The node moves when the frame message arrives, here 30 units
    // along negative z for a delta of 0.02.
    plugin.fixture.messages->broadcastMessage("Application.OnFrame", frame);
    EXPECT_NEAR(node->getPosition().z, -30.0f, 1e-3f);

    // Focus lost while W is held: the release stops the camera.
    Scripted::setFocus(false);
    plugin.tick();
    plugin.fixture.messages->broadcastMessage("Application.OnFrame", frame);
    // Had W still counted as held, this second frame would have taken the node to -60.
    EXPECT_NEAR(node->getPosition().z, -30.0f, 1e-3f);
}
