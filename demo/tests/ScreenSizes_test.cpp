// The program on screens of several sizes, each an X server of the test's own (Xvfb) with no
// window manager: a first start (no settings) opens a window that fits the screen, every menu
// button is on the screen, and Quit clicked at its logged place ends the program with status 0.
// A picture of each screen goes into <build>/screenshots/screens/.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "PrivateDisplay.h"
#include "support/DisplayShot.h"
#include "support/ProgramWalk.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace ProgramWalk;

struct Screen {
    int width, height;
};

/// The window's place and size on the screen, as xdotool reads them; false when it cannot.
bool windowGeometry(const std::string& window, int& x, int& y, int& width, int& height)
{
    std::istringstream shell(run("xdotool getwindowgeometry --shell " + window));
    std::string line;
    int found = 0;
    while (std::getline(shell, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        for (auto [name, field] : {std::pair<const char*, int*>{"X", &x}, {"Y", &y}, {"WIDTH", &width}, {"HEIGHT", &height}})
            if (key == name) {
                *field = value;
                ++found;
            }
    }
    return found == 4;
}

class ScreenSizes : public ::testing::TestWithParam<Screen> {};

TEST_P(ScreenSizes, TheFirstWindowFitsTheScreenAndQuitIsWithinReach)
{
    if (run("command -v Xvfb").empty() || run("command -v xdotool").empty())
        GTEST_SKIP() << "no Xvfb or no xdotool";
    ZylGraphics::registerImageCodecs();
    const Screen screen = GetParam();
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    ZylTestDisplay::PrivateDisplay display((size + "x24").c_str());
    const fs::path folder = fs::temp_directory_path() / ("serkala-demo-screen-" + size + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "work");
    const fs::path log = folder / "home" / "Documents" / "SerkalaCharacterCreationDemo" / "logs" /
                         "SerkalaCharacterCreationDemo.log";
    const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "screenshots" / "screens";
    fs::create_directories(shots);

    // No configuration: the window size is the automatic one.
    Program program(folder / "home", folder / "work", {"--frames", "1000000", "--log-frames"});
    ASSERT_TRUE(waitForLines(log, "Layout: Quit", 1, 120.0)) << readFile(log);
    Walker walker(program, log);
    ASSERT_TRUE(walker.findWindow(10.0));
    walker.framesPass(3);
    EXPECT_TRUE(DisplayShot::save((shots / (size + "-menu.png")).string()));

    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(windowGeometry(walker.window(), x, y, width, height));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + width, screen.width) << width << " x " << height << " at " << x << ", " << y;
    EXPECT_LE(y + height, screen.height) << width << " x " << height << " at " << x << ", " << y;
    for (const char* button : {"Create New", "Load", "View Gallery", "Settings", "About", "Quit"}) {
        int bx = 0, by = 0;
        ASSERT_TRUE(layoutOf(log, button, bx, by)) << button;
        EXPECT_TRUE(bx > 0 && by > 0 && x + bx < screen.width && y + by < screen.height)
            << button << " at " << x + bx << ", " << y + by;
    }

    int status = -1;
    for (int attempt = 0; attempt < 4 && status < 0; ++attempt) {
        walker.click("Quit");
        status = program.wait(30.0);
    }
    EXPECT_EQ(status, 0) << "Quit clicked at its logged place ends the program";
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizes,
                         ::testing::Values(Screen{1280, 720}, Screen{1280, 1024}, Screen{1920, 1080}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
