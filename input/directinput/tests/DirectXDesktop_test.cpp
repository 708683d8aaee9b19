// The plug-in on the SDL back-end under an X display: real key and button events made with
// xdotool, read by the program window's pump, and an SDL virtual joystick.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "../../tests/InputFixture.h"
#include "ScriptedFixture.h"
#include "ZylWindow/Window.h"
#include "../../../platform/dinput/tests/PrivateDisplay.h"

using namespace ZylDirectXInput;
using ZylEngine::Tools::RefPointer;
using Lines = std::vector<std::string>;

namespace {

// Started before any test touches SDL video.
ZylTestDisplay::PrivateDisplay privateDisplay;

// Owns a real window and, after start(), a core with the plug-in running in it. The window is
// declared first and so destroyed last, after the core fixture. The manager pointer is borrowed
// from the core and is valid only while the fixture lives.
struct DesktopTest : ::testing::Test {
    ZylWindow::Window window;
    std::unique_ptr<ZylInputTest::CoreFixture<>> fixture;
    DirectXInputManager* manager = nullptr;
    RefPointer<ZylInputTest::MessageRecorder> recorder{new ZylInputTest::MessageRecorder};

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_FAIL() << "xdotool is not installed (scripts/setup.sh installs it)";
        ZylDInput::setBackend(ZylDInput::Backend::SDL);
        ASSERT_TRUE(window.create(320, 240, false, "input", 100, 100)) << window.lastError();
        ASSERT_TRUE(waitFor([&] { return ZylWindow::Window::getKeyboardFocusWindow() == &window; }));
    }

    // Kept apart from SetUp so that a test can attach a controller first: controllers are
    // enumerated only while the plug-in initialises. The closing frame gives the devices their
    // first tick, in which the keyboard is acquired.
    void start()
    {
        fixture = std::make_unique<ZylInputTest::CoreFixture<>>();
        ZylDirectXInputLibrary_Initialize(fixture->core);
        manager = dynamic_cast<DirectXInputManager*>(fixture->core.getService("InputManager"));
        manager->addCallback(recorder);
        frame();
    }

    void frame()
    {
        // Pumping comes first so that window events already waiting can be seen by the device
        // reads of the same frame.
        window.pump();
        manager->onFrameStart(fixture->core, 0.016f);
    }

    bool waitFor(const std::function<bool()>& done)
    {
        // Up to 300 rounds of 10 ms, about 3 seconds. Only the window is pumped and the manager
        // gets no frame, so messages caused by a focus change are still to come when this returns.
        for (int i = 0; i < 300; ++i) {
            window.pump();
            if (done())
                return true;
            SDL_Delay(10);
        }
        return false;
    }

    // Runs frames until the recorder holds at least `count` messages starting with prefix (or 3 s pass).
    Lines framesUntil(const std::string& prefix, size_t count)
    {
        Lines got;
        for (int i = 0; i < 300; ++i) {
            frame();
            // The recorder keeps everything since its last clearing, so the matches are collected
            // afresh each round; appending would count earlier lines twice.
            got.clear();
            for (const auto& line : recorder->lines())
                if (line.rfind(prefix, 0) == 0)
                    got.push_back(line);
            if (got.size() >= count)
                break;
            SDL_Delay(10);
        }
        // Drops the lines that did not match as well, so the next call starts empty. On a timeout
        // the lines found so far are returned and the caller's comparison fails.
        recorder->messages.clear();
        return got;
    }

    void settle()
    {
        // Twenty frames with 5 ms pauses give late X events at least 100 ms to arrive before a
        // test clears the recorder or expects it to be empty.
        for (int i = 0; i < 20; ++i) {
            frame();
            SDL_Delay(5);
        }
    }
};

int run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace

TEST_F(DesktopTest, KeysAndButtonsFromXAndFocusMovingAway)
{
    start();
    // Keyboard and mouse, plus however many controllers the machine running the test happens to
    // have.
    ASSERT_EQ(manager->getDevices().size(), 2u + static_cast<size_t>(manager->getJoystickCount()));

    ASSERT_EQ(run("xdotool key a"), 0);
    EXPECT_EQ(framesUntil("Keyboard/", 2), (Lines{"Keyboard/A/30/1/0", "Keyboard/A/30/0/0"}));
    EXPECT_EQ(fixture->broadcasts->messages.back().name, "Input.Devices.Keyboard.A");

    // The window was requested at 100,100 with a size of 320 by 240, so 200,200 lies inside it and
    // the clicks reach it. The motion this causes is settled and cleared before the buttons are
    // checked.
    ASSERT_EQ(run("xdotool mousemove 200 200"), 0);
    settle();
    recorder->messages.clear();
    ASSERT_EQ(run("xdotool click 1"), 0);
    EXPECT_EQ(framesUntil("Mouse/Left", 2), (Lines{"Mouse/Left Button/0/1/0", "Mouse/Left Button/0/0/0"}));
    // X reports a wheel step up as button 4; it arrives as 120 on the Z axis and not as a button.
    ASSERT_EQ(run("xdotool click 4"), 0);
    EXPECT_EQ(framesUntil("Mouse/Z", 1), (Lines{"Mouse/Z Axis/2/120/0"}));
    ASSERT_EQ(run("xdotool mousemove_relative 7 0"), 0);
    const Lines moved = framesUntil("Mouse/X", 1);
    ASSERT_FALSE(moved.empty());
    // Only the device, the axis and its id are compared; the distance is left open.
    EXPECT_EQ(moved[0].rfind("Mouse/X Axis/0/", 0), 0u);

    // A key held while the focus moves to another window is released, and nothing more comes.
    ASSERT_EQ(run("xdotool keydown w"), 0);
    EXPECT_EQ(framesUntil("Keyboard/", 1), (Lines{"Keyboard/W/17/1/0"}));
    ZylWindow::Window other;
    ASSERT_TRUE(other.create(200, 200, false, "other", 600, 100));
    other.focus();
    ASSERT_TRUE(waitFor([&] { return ZylWindow::Window::getKeyboardFocusWindow() == &other; }));
    EXPECT_EQ(framesUntil("Keyboard/", 1), (Lines{"Keyboard/W/17/0/0"}));
    ASSERT_EQ(run("xdotool key b"), 0);
    settle();
    EXPECT_TRUE(recorder->messages.empty());

    // Back: the states were forgotten, so the late release of W sends nothing.
    window.focus();
    ASSERT_TRUE(waitFor([&] { return ZylWindow::Window::getKeyboardFocusWindow() == &window; }));
    settle();
    recorder->messages.clear();
    ASSERT_EQ(run("xdotool keyup w key c"), 0);
    EXPECT_EQ(framesUntil("Keyboard/", 2), (Lines{"Keyboard/C/46/1/0", "Keyboard/C/46/0/0"}));
    fixture->core.shutdown();
}

TEST_F(DesktopTest, VirtualJoystickAtHalfDeflection)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // Six axes, sixteen buttons and one hat. It has to exist before start(), which enumerates the
    // controllers.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    start();
    ASSERT_EQ(manager->getJoystickCount(), 1);
    recorder->messages.clear();

    // The game-controller type rests its triggers (axes 4 and 5) at -32768.
    SDL_JoystickSetVirtualAxis(handle, 4, 0);
    SDL_JoystickSetVirtualAxis(handle, 5, 0);
    SDL_JoystickSetVirtualAxis(handle, 0, 16384);
    frame();
    const auto messages = recorder->messages;
    auto axis1 = std::find_if(messages.begin(), messages.end(),
                              [](const ZylInput::InputMessage& m) { return m.getElementName() == "Axis 1"; });
    ASSERT_NE(axis1, messages.end());
    EXPECT_EQ(axis1->getDeviceName(), "Joystick 1");
    // 16384 of 32767 is about 0.50002. The tolerance leaves room for rounding on the way through
    // the -1000 to 1000 range, where one step is 0.001.
    EXPECT_NEAR(axis1->getValue().getFloat(), 0.5f, 0.002f);

    fixture->core.shutdown();
    // The core and its devices go before the joystick they read is closed and detached. The
    // manager pointer must not be used after this.
    fixture.reset();
    SDL_JoystickClose(handle);
    SDL_JoystickDetachVirtual(index);
}
