// The program on screens of several sizes, each an X server of the test's own (Xvfb), without a
// window manager and under managers that frame the window with a title bar (twm, openbox): every
// window size the settings offer, at start and chosen in Settings while the program runs, keeps
// the whole window, frame included, on the screen with the client at the size chosen; every menu
// button is on the screen, and Quit clicked once at its logged place ends the program with status
// 0. Pictures of each screen go into <build>/screenshots/screens/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PrivateDisplay.h"
#include "support/DisplayShot.h"
#include "support/ProgramWalk.h"
#include "ZylGraphics/Images/ImageCodec.h"

// X11 names last: its macros would clash with the engine's headers.
#include <X11/Xlib.h>

#include "SeenWindow.h"
#include "WindowManager.h"

namespace {

namespace fs = std::filesystem;
using namespace ProgramWalk;

struct Size {
    int width, height;
};

struct Case {
    const char* manager; // nullptr: none
    Size screen;
};

std::string text(Size size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

/// The sizes the settings offer on the screen (besides "Auto"), in their order.
std::vector<Size> offered(Size screen)
{
    std::vector<Size> sizes;
    for (Size candidate : {Size{1280, 720}, Size{1366, 768}, Size{1600, 900}, Size{1920, 1080}, Size{2560, 1440},
                           Size{3840, 2160}})
        if (candidate.width <= screen.width && candidate.height <= screen.height)
            sizes.push_back(candidate);
    return sizes;
}

/// The client a chosen size gives: the size less 20 x 60, at start kept 50 pixels inside the screen
/// ("Auto" is the screen's own size).
Size atStart(Size chosen, Size screen)
{
    return {std::min(chosen.width - 20, screen.width - 50), std::min(chosen.height - 60, screen.height - 50)};
}
Size inSettings(Size chosen) { return {chosen.width - 20, chosen.height - 60}; }

/// The program's window as the X server has it, and whether it fits the screen with the client
/// at a size.
struct Seen : ZylTestDisplay::SeenWindow {
    bool fits(Size client, Size screen) const
    {
        return read && clientWidth == client.width && clientHeight == client.height && outerX >= 0 && outerY >= 0 &&
               outerX + outerWidth <= screen.width && outerY + outerHeight <= screen.height;
    }
};

class XView {
public:
    // A window gone between two requests (a program that ended) is an error to the server: it
    // reads as nothing seen, not as the end of the test (Xlib's own handler exits).
    XView() : mDisplay(XOpenDisplay(nullptr))
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XView()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    bool open() const { return mDisplay != nullptr; }

    Seen look(const std::string& id) const
    {
        Seen seen;
        static_cast<ZylTestDisplay::SeenWindow&>(seen) = ZylTestDisplay::lookAt(mDisplay, ::Window(std::stoul(id)));
        return seen;
    }

private:
    Display* mDisplay;
};

std::string caseName(const Case& c)
{
    return std::string(c.manager ? c.manager : "none") + "_" + std::to_string(c.screen.width) + "x" +
           std::to_string(c.screen.height);
}

class ScreenSizes : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Case& c = GetParam();
        if (run("command -v Xvfb").empty() || run("command -v xdotool").empty())
            GTEST_SKIP() << "no Xvfb or xdotool";
        if (c.manager && run(std::string("command -v ") + c.manager).empty())
            GTEST_SKIP() << c.manager << " is not installed";
        ZylGraphics::registerImageCodecs();
        const std::string size = std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height) + "x24";
        display = std::make_unique<ZylTestDisplay::PrivateDisplay>(size.c_str());
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        manager = std::make_unique<ZylTestDisplay::WindowManager>(*display, c.manager);
        ASSERT_TRUE(manager->ready()) << manager->trouble();
        view = std::make_unique<XView>();
        ASSERT_TRUE(view->open());
        folder = fs::temp_directory_path() / ("serkala-demo-screen-" + caseName(c) + "-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "work");
        log = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo" / "logs" / "SerkalaCharacterCreationDemo.log";
        shots = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "screens";
        fs::create_directories(shots);
    }
    void TearDown() override
    {
        view.reset();
        manager.reset();
        display.reset();
        if (!folder.empty())
            fs::remove_all(folder);
    }

    /// Stores a chosen window size as the settings do.
    void store(Size chosen)
    {
        const fs::path config = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo" / "config";
        fs::create_directories(config);
        std::ofstream(config / "SerkalaCharacterCreationDemo.config.json")
            << "{\r\n   \"graphics\" : {\r\n      \"windowed-resolution\" : \"" << chosen.width << ", " << chosen.height
            << "\"\r\n   }\r\n}\r\n";
    }

    /// Waits for the window to show with its client at the size and wholly on the screen.
    bool settles(const std::string& window, Size client, Seen& seen)
    {
        return waitFor(
            [&] {
                seen = view->look(window);
                return seen.fits(client, GetParam().screen);
            },
            60.0);
    }

    /// Every menu button inside the screen.
    void menuWithinReach(const Seen& seen)
    {
        const Size screen = GetParam().screen;
        for (const char* button : {"Create New", "Load", "View Gallery", "Settings", "About", "Quit"}) {
            int bx = 0, by = 0;
            ASSERT_TRUE(layoutOf(log, button, bx, by)) << button;
            const int x = seen.clientX + bx, y = seen.clientY + by;
            EXPECT_TRUE(bx > 0 && by > 0 && x < screen.width && y < screen.height) << button << " at " << x << ", " << y;
        }
    }

    /// Quit clicked once, the pointer on it and the window holding the keyboard focus (the program
    /// takes no click while another window has it): the program ends with status 0.
    void quitOnce(Program& program, Walker& walker)
    {
        ASSERT_TRUE(walker.clickOnce("Quit")) << "Quit never placed, or the window never held the keyboard focus";
        EXPECT_EQ(program.wait(120.0), 0) << "Quit clicked once at its logged place ends the program";
    }

    std::unique_ptr<ZylTestDisplay::PrivateDisplay> display;
    std::unique_ptr<ZylTestDisplay::WindowManager> manager;
    std::unique_ptr<XView> view;
    fs::path folder, log, shots;
};

// No stored size ("Auto"), then every offered size chosen in Settings and "Auto" again.
TEST_P(ScreenSizes, EverySizeChosenInSettingsKeepsTheWholeWindowOnTheScreen)
{
    const Size screen = GetParam().screen;
    Program program(folder / "home", folder / "work", {"--frames", "1000000", "--log-frames"});
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(30.0));
    Seen seen;
    const Size automatic = atStart(screen, screen);
    ASSERT_TRUE(settles(walker.window(), automatic, seen)) << "Auto at start, " << text(automatic) << ": " << seen.describe();
    walker.framesPass(3);
    EXPECT_TRUE(DisplayShot::save((shots / (caseName(GetParam()) + "-menu.png")).string()));
    menuWithinReach(seen);

    ASSERT_TRUE(walker.clickOnce("Settings")) << "Settings never placed, or the window never held the keyboard focus";
    ASSERT_TRUE(waitForLines(log, "Layout: Window Resolution ", 1, 60.0)) << "Settings opened";

    // Row 0 is "Auto", then the offered sizes; each new size moves the centred Settings window.
    std::vector<std::pair<int, Size>> choices;
    const std::vector<Size> sizes = offered(screen);
    for (size_t row = 0; row < sizes.size(); ++row)
        choices.emplace_back(int(row) + 1, inSettings(sizes[row]));
    choices.emplace_back(0, automatic);
    for (const auto& [row, client] : choices) {
        SCOPED_TRACE("row " + std::to_string(row) + ": " + text(client));
        const int reports = countLines(log, "Layout: Window Resolution ");
        ASSERT_TRUE(walker.click("Window Resolution"));
        ASSERT_TRUE(waitForLines(log, "Layout: Window Resolution.row" + std::to_string(row) + " ", 1, 60.0));
        ASSERT_TRUE(walker.click("Window Resolution.row" + std::to_string(row)));
        EXPECT_TRUE(settles(walker.window(), client, seen)) << seen.describe();
        ASSERT_TRUE(waitForLines(log, "Layout: Window Resolution ", reports + 1, 60.0))
            << "the Settings window is laid out again for the new size";
        walker.framesPass(3);
        EXPECT_TRUE(DisplayShot::save(
            (shots / (caseName(GetParam()) + "-settings-" + std::to_string(row) + ".png")).string()));
    }
    ASSERT_TRUE(walker.click("Close"));
    walker.framesPass(2);
    menuWithinReach(seen);
    quitOnce(program, walker);
}

// The largest offered size stored: the window the program opens with it.
TEST_P(ScreenSizes, TheLargestOfferedSizeAtStartKeepsTheWholeWindowOnTheScreen)
{
    const Size screen = GetParam().screen;
    const Size chosen = offered(screen).back();
    store(chosen);
    Program program(folder / "home", folder / "work", {"--frames", "1000000", "--log-frames"});
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(30.0));
    Seen seen;
    const Size client = atStart(chosen, screen);
    ASSERT_TRUE(settles(walker.window(), client, seen)) << text(chosen) << " at start: " << seen.describe();
    walker.framesPass(3);
    EXPECT_TRUE(DisplayShot::save((shots / (caseName(GetParam()) + "-stored.png")).string()));
    menuWithinReach(seen);
    quitOnce(program, walker);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const char* manager : {static_cast<const char*>(nullptr), "twm", "openbox"})
        for (Size screen : {Size{1280, 720}, Size{1280, 1024}, Size{1920, 1080}})
            all.push_back({manager, screen});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizes, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return caseName(info.param); });

} // namespace
