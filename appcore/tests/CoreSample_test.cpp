// The sample program as a person uses it: under the test's Xvfb with a temporary HOME and
// OpenAL's null driver, driven with xdotool; its log, data folder and screenshots are checked.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ChildProgram.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Math/Color.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path Build = ZYL_TEST_BINARY_DIR;
const fs::path Sample = SERKALA_CORE_SAMPLE;
const fs::path SampleDir = fs::path(ZYL_TEST_BINARY_DIR) / "coresample";
const fs::path XClose = ZYL_XCLOSE;

/// The sample running as a child in its folder with its own HOME.
class Program : public ProcessTest::ChildProgram {
public:
    Program(const fs::path& home, std::vector<std::string> args)
        : ChildProgram(Sample.string(), std::move(args), [home] {
              ::setenv("HOME", home.c_str(), 1);
              ::unsetenv("XDG_CONFIG_HOME");
              ::setenv("ALSOFT_DRIVERS", "null", 1);
              return ::chdir(SampleDir.c_str()) == 0;
          })
    {
    }
};

using ProcessTest::readFile;
using ProcessTest::run;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

/// The index of the first line at or after `from` that contains the text, or -1.
long findLine(const std::vector<std::string>& all, const std::string& text, size_t from = 0)
{
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].find(text) != std::string::npos)
            return long(i);
    return -1;
}

/// Waits until the file holds a line with the text.
bool waitForLine(const fs::path& file, const std::string& text, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (readFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

ZylGraphics::Image loadPng(const fs::path& path)
{
    const std::string bytes = readFile(path);
    ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
    ZylGraphics::Image image;
    image.read(stream, "png");
    return image;
}

ZylEngine::Math::Color pixel(const ZylGraphics::Image& image, int x, int y)
{
    const unsigned char* p = image.getPixelBytes(x, y);
    if (image.getFormat() == ZylGraphics::PixelFormat::BGRA8 || image.getFormat() == ZylGraphics::PixelFormat::BGR8)
        return ZylEngine::Math::Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f);
    return ZylEngine::Math::Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
}

/// The median brightness of a square: the sky behind the particles.
float medianBrightness(const ZylGraphics::Image& image, int x0, int y0, int size)
{
    std::vector<float> values;
    values.reserve(size_t(size) * size_t(size));
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const ZylEngine::Math::Color c = pixel(image, x, y);
            values.push_back((c.r + c.g + c.b) / 3.0f);
        }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

class CoreSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_FAIL() << "no DISPLAY: this test needs an X display";
        ZylGraphics::registerImageCodecs();
        root = fs::temp_directory_path() / ("serkala-sample-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        shots = Build / "screenshots";
        fs::create_directories(shots);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path home(const std::string& name)
    {
        const fs::path h = root / name;
        fs::create_directories(h);
        return h;
    }

    fs::path root, shots;
};

TEST_F(CoreSample, StartsDrawsTheMenuAndShutsDownIntoTheDataFolder)
{
    const fs::path h = home("menu");
    const fs::path shot = shots / "core-menu.png";
    fs::remove(shot);
    Program program(h, {"--frames", "90", "--screenshot", shot.string()});
    ASSERT_EQ(program.wait(240.0), 0);

    const fs::path data = h / "Documents" / "Serkala";
    const std::string raw = readFile(data / "Serkala.log");
    ASSERT_FALSE(raw.empty());
    EXPECT_NE(raw.find("\r\n"), std::string::npos);
    EXPECT_EQ(raw.find("\n"), raw.find("\r\n") + 1); // every line ends CR LF
    EXPECT_TRUE(fs::exists(data / "Serkala-ZylNetworking.log"));
    const std::vector<std::string> log = lines(raw);

    // The start-up steps in their order.
    const char* steps[] = {"Initializing Serkala Core v0.5.0", "File Paths:", "   Configuration File: ",
                           "   Save Game Data Location: ", "Loading Config File...", "Initializing Message Service...",
                           "Initializing Class Factory Service...", "Initializing Thread Pool Service...",
                           "Initializing Performance Monitor Service...", "Initializing Default Message Callbacks...",
                           "Initializing Scheduler Service...", "Initializing Default Scheduled Callbacks...",
                           "Initializing Networking...", "Initializing Resource Manager Service...",
                           "Initializing Resource Manager Sources...", "Initializing Static Libraries...",
                           "Initializing Constants Service...", "Initializing Audio Service...",
                           "Initializing Graphics Service...", "Loading VeskariScript Characters...",
                           "Caching Required Shaders...", "Initializing Input Service...",
                           "Initializing Input Actions...", "Initializing GUI Service...",
                           "Initializing Application State Manager...", "Initializing Extensions Service...",
                           "Initializing Extensions...", "  Adding Menu Backdrops", "Initializing Application Scene...",
                           "Initializing Application Post Effects...", "Initializing Backdrop...",
                           "Exception setting backdrop scene.  Error: A Factory has not been provided for type "
                           "DefaultBackdropScene",
                           "MainMenu: onPushed", "Setting Backdrop Scene to: FancyBackdropScene",
                           "Initialization complete"};
    size_t at = 0;
    for (const char* step : steps) {
        const long found = findLine(log, step, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << step;
        at = size_t(found) + 1;
    }
    EXPECT_EQ(findLine(log, "Unhandled exception during initialization"), -1);
    EXPECT_EQ(findLine(log, "Exception setting backdrop scene.  Error: ", size_t(findLine(log, "FancyBackdropScene"))), -1);
    size_t pushes = 0;
    for (const std::string& line : log)
        pushes += line.find("MainMenu: onPushed") != std::string::npos;
    EXPECT_EQ(pushes, 1u);

    // The game's services shut down in reverse order of registration.
    const long connection = findLine(log, "Shutting down SimulationServerConnectionService service...");
    const long client = findLine(log, "Shutting down ClientSimulationService service...");
    const long constants = findLine(log, "Shutting down ConstantsService service...");
    const long states = findLine(log, "Shutting down ApplicationStateManager service...");
    ASSERT_GE(connection, 0);
    ASSERT_GE(client, 0);
    ASSERT_GE(constants, 0);
    ASSERT_GE(states, 0);
    EXPECT_LT(states, constants);
    EXPECT_LT(constants, client);
    EXPECT_LT(client, connection);

    const std::string report = readFile(data / "Serkala-Performance.log");
    EXPECT_EQ(report.rfind(std::string(56, '-') + "\r\nSerkala v0.5.0\r\n" + std::string(56, '-') + "\r\n", 0), 0u);
    EXPECT_FALSE(fs::exists(SampleDir / "Serkala-Performance.log"));

    // The picture: a purple sky around the chooser's window with its swatches.
    ASSERT_TRUE(fs::exists(shot));
    const ZylGraphics::Image image = loadPng(shot);
    const int w = image.getWidth(), h2 = image.getHeight();
    ASSERT_GT(w, 200);
    // The sky's purple (the backdrop's colour, hue 285): the median over a grid of the whole frame
    // outside the chooser's window. Mended: one row's median belonged to whatever
    // bokeh of the backdrop (seeded from the clock, pink and white) happened to lie along it.
    std::vector<std::pair<float, float>> sky; // hue, saturation
    for (int y = h2 / 16; y < h2; y += h2 / 16)
        for (int x = w / 32; x < w; x += w / 32) {
            if (std::abs(x - w / 2) < 230 && std::abs(y - h2 / 2) < 170)
                continue;
            float hh = 0, ss = 0, vv = 0;
            pixel(image, x, y).getHSV(hh, ss, vv);
            sky.emplace_back(hh, ss);
        }
    std::nth_element(sky.begin(), sky.begin() + sky.size() / 2, sky.end());
    const float hue = sky[sky.size() / 2].first, saturation = sky[sky.size() / 2].second;
    EXPECT_GE(hue * 360.0f, 270.0f);
    EXPECT_LE(hue * 360.0f, 300.0f);
    EXPECT_GT(saturation, 0.2f);
    std::set<int> swatches;
    for (int y = h2 / 2 - 100; y < h2 / 2 + 120; y += 2)
        for (int x = w / 2 - 200; x < w / 2 + 200; x += 2) {
            const ZylEngine::Math::Color c = pixel(image, x, y);
            float hh = 0, ss = 0, vv = 0;
            c.getHSV(hh, ss, vv);
            if (ss > 0.3f && vv > 0.3f)
                swatches.insert(int(c.r * 7) * 64 + int(c.g * 7) * 8 + int(c.b * 7));
        }
    EXPECT_GE(swatches.size(), 6u);

    // Without the vignette the corners are lighter.
    const fs::path plain = shots / "core-menu-novignette.png";
    fs::remove(plain);
    Program second(home("plain"), {"--frames", "90", "--screenshot", plain.string(), "--vignette", "0"});
    ASSERT_EQ(second.wait(240.0), 0);
    const ZylGraphics::Image without = loadPng(plain);
    ASSERT_EQ(without.getWidth(), w);
    // The sky turns and the particles drift at the real clock's pace, so the two runs show
    // different content in any one corner: compare the typical sky brightness of all four corners.
    float with = 0.0f, plainCorners = 0.0f;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 128, 0}, std::pair{0, h2 - 128}, std::pair{w - 128, h2 - 128}}) {
        with += medianBrightness(image, x, y, 128);
        plainCorners += medianBrightness(without, x, y, 128);
    }
    EXPECT_LE(with, 0.8f * plainCorners);
}

TEST_F(CoreSample, ClicksOnCustomAndTheHueFieldAreReportedAndClosingEndsCleanly)
{
    const fs::path h = home("clicks");
    const fs::path log = h / "Documents" / "Serkala" / "Serkala.log";
    Program program(h, {"--window"});
    ASSERT_TRUE(waitForLine(log, "Sample layout: ", 240.0));
    std::istringstream layout(readFile(log).substr(readFile(log).find("Sample layout: ")));
    std::string word;
    float tabX = 0, tabY = 0, hueX = 0, hueY = 0;
    layout >> word >> word >> word >> tabX >> tabY >> word >> hueX >> hueY;
    ASSERT_GT(tabX, 0.0f);

    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        std::istringstream found(run("xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " 2>/dev/null"));
        found >> window;
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty());
    auto click = [&](float x, float y) {
        run("xdotool mousemove --window " + window + " " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run("xdotool mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run("xdotool mouseup 1");
    };
    // A click that reaches the window while the program is still busy with a long first frame
    // can be lost between the X server and SDL, as a person's can: click again, as a person would.
    auto clickUntil = [&](float x, float y, const std::string& line) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            click(x, y);
            if (waitForLine(log, line, 10.0))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(clickUntil(tabX, tabY, "Sample mode: custom"));
    ASSERT_TRUE(clickUntil(hueX, hueY, "Colour chosen: custom"));
    const std::string text = readFile(log);
    std::istringstream chosen(text.substr(text.find("Colour chosen: custom") + std::string("Colour chosen: custom (").size()));
    float r = 0, g = 0, b = 0, a = 0;
    char comma = 0;
    chosen >> r >> comma >> g >> comma >> b >> comma >> a;
    // Hue and saturation 0.5 at the centre of the field, at the brightness of the default
    // magenta (1).
    ZylEngine::Math::Color expected;
    expected.setHSVA(0.5f, 0.5f, 1.0f, 1.0f);
    EXPECT_NEAR(r, expected.r, 0.03f);
    EXPECT_NEAR(g, expected.g, 0.03f);
    EXPECT_NEAR(b, expected.b, 0.03f);
    EXPECT_NEAR(a, 1.0f, 1e-3f);

    ASSERT_EQ(std::system((XClose.string() + " " + window).c_str()), 0);
    EXPECT_EQ(program.wait(60.0), 0);
    EXPECT_TRUE(fs::exists(h / "Documents" / "Serkala" / "Serkala-Performance.log"));
    EXPECT_NE(readFile(log).find("Leaving ZylEngine Frame Loop"), std::string::npos);
}

} // namespace
