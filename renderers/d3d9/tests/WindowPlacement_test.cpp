// The renderer's window put on the screen at start and given a new size while it runs, on X
// servers of the test's own, without a window manager and under managers that frame the window
// with a title bar (twm, openbox). The window's place is read from the server on a connection of
// the test's own: the client keeps the size asked for and the whole window, frame included, is
// centred on the screen.
#include <gtest/gtest.h>

#include "../../../platform/dinput/tests/PrivateDisplay.h"
#include "../../../platform/dinput/tests/Watchdog.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ZylD3D9Renderer/Win32Window.h"

// X11 names last: its macros would clash with the engine's headers.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "../../../platform/dinput/tests/SeenWindow.h"
#include "../../../platform/dinput/tests/WindowManager.h"

namespace {

struct Size {
    int width, height;
};

using Seen = ZylTestDisplay::SeenWindow;

Seen look(Display* display, ::Window window) { return ZylTestDisplay::lookAt(display, window); }

/// The client at the size, the whole window on the screen and centred on it (to a pixel).
bool placedWell(const Seen& seen, Size client, Size screen)
{
    const int right = screen.width - (seen.outerX + seen.outerWidth);
    const int bottom = screen.height - (seen.outerY + seen.outerHeight);
    return seen.read && seen.clientWidth == client.width && seen.clientHeight == client.height && seen.outerX >= 0 &&
           seen.outerY >= 0 && right >= 0 && bottom >= 0 && std::abs(seen.outerX - right) <= 1 &&
           std::abs(seen.outerY - bottom) <= 1;
}

struct Case {
    const char* manager; // nullptr: none
    Size screen;
    Size start;          // the size the program opens with on that screen ("Auto")
    std::vector<Size> later; // sizes the settings give it while it runs
};

class WindowPlacement : public ::testing::TestWithParam<Case> {};

TEST_P(WindowPlacement, TheWholeWindowIsCentredOnTheScreenAndTheClientKeepsItsSize)
{
    const Case& c = GetParam();
    if (c.manager && std::system((std::string("command -v ") + c.manager + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << c.manager << " is not installed";
    if (std::system("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "no Xvfb";
    const std::string screen = std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + "x24";
    ZylTestDisplay::PrivateDisplay display(screen.c_str());
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ZylTestDisplay::WindowManager manager(display, c.manager);
    ASSERT_TRUE(manager.ready()) << manager.trouble();
    // Making the window waits inside SDL for the server to show it, and every step after calls
    // into SDL and Xlib: their own waits have no end. The test's waits end within 3 x 60 s.
    ZylTestDisplay::Watchdog watchdog(std::string("the window of WindowPlacement.") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                          ", made, placed and closed",
                                      std::chrono::seconds(300));
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    {
        ZylD3D9Renderer::Win32Window window;
        window.create(c.start.width, c.start.height, false, "Placement test", nullptr,
                      ZylEngine::Math::Vector2(0.0f, 0.0f), true);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.getHandle()), &info) &&
                    info.subsystem == SDL_SYSWM_X11)
            << "not an X11 window";
        const ::Window id = info.info.x11.window;

        auto settlesAt = [&](Size size, Seen& seen) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                window.pump();
                seen = look(x, id);
                if (placedWell(seen, size, c.screen))
                    return true;
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        Seen seen;
        EXPECT_TRUE(settlesAt(c.start, seen)) << "at start: " << seen.describe();
        if (c.manager) {
            EXPECT_GT(seen.outerHeight, seen.clientHeight) << "the manager framed the window: " << seen.describe();
        } else {
            // Without a manager, the place it has always had: the client centred.
            EXPECT_TRUE(seen.clientX == c.screen.width / 2 - c.start.width / 2 &&
                        seen.clientY == c.screen.height / 2 - c.start.height / 2)
                << seen.describe();
        }
        for (const Size& size : c.later) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            window.setSize(ZylEngine::Math::Vector2(float(size.width), float(size.height)));
            EXPECT_TRUE(settlesAt(size, seen)) << "set while running: " << seen.describe();
        }
        window.close();
    }
    ZylWindow::Window::shutdownVideo();
    XCloseDisplay(x);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const char* manager : {static_cast<const char*>(nullptr), "twm", "openbox"}) {
        all.push_back({manager, {1280, 1024}, {1230, 964}, {{1260, 660}, {1230, 964}}});
        all.push_back({manager, {1920, 1080}, {1870, 1020}, {{1900, 1020}, {1260, 660}}});
        all.push_back({manager, {1024, 768}, {974, 708}, {}});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacement, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.manager ? info.param.manager : "none") + "_" +
                                    std::to_string(info.param.screen.width) + "x" +
                                    std::to_string(info.param.screen.height);
                         });

} // namespace
