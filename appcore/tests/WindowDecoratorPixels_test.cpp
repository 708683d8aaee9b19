// The themed window decorator drawn by the GUI layer through the Direct3D 9 renderer on OpenGL
// (Mesa, headless EGL) with the authored theme, read back; pictures kept in <build>/test-shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "GuiRendererSupport.h"
#include "SerkalaCore/SerkalaWindowDecorator.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Texture.h"

namespace {

namespace fs = std::filesystem;
using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;

struct Pixel {
    int r, g, b, a;
};

/// The window: 200 x 120 at (40, 30) on a 320 x 200 display cleared to mid grey.
constexpr int kDisplayWidth = 320, kDisplayHeight = 200;
constexpr float kLeft = 40, kTop = 30, kWidth = 200, kHeight = 120;
constexpr int kGrey = 128;

class WindowDecoratorPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        white = GuiTest::startGuiOnRenderer(env, kDisplayWidth, kDisplayHeight, ZYL_TEST_SOURCE_DIR,
                                            ZYL_TEST_BINARY_DIR);
        queue = new ZylGraphics::RenderQueue();
        ZylGUI::ZylGUILibrary_Initialize(env.core());
        gui = dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService")).getGui("Default");
    }
    void TearDown() override
    {
        dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService")).shutdown(env.core());
        queue->clear();
        queue.release();
    }

    /// The theme the window draws with: the authored one, with text replaced first.
    void useTheme(const std::string& from = "", const std::string& to = "")
    {
        std::ifstream in(fs::path(ZYL_TEST_SOURCE_DIR) / "media" / "core" / "themes" / "serkala2.theme");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!from.empty()) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        env.writeFile("core/themes/test.theme", text);
        env.resources().setDefaultResource("Theme", "core/themes/test.theme");
    }

    /// A shown, closeable, decorated window with the title.
    RefPointer<ZylGUI::Window> decoratedWindow(const std::string& title)
    {
        RefPointer<ZylGUI::Window> window(gui->createWindow(true));
        window->setPosition(kLeft, kTop);
        window->setSize(kWidth, kHeight);
        window->setText(title);
        window->setDecorator(new Serkala::SerkalaWindowDecorator());
        window->show(false, true);
        return window;
    }

    /// Draws the frame over grey, keeps the picture under the name and reads it back.
    ZylGraphics::Image frame(const std::string& keepAs)
    {
        auto& r = env.renderer();
        r.setRenderTarget(0, nullptr, 0, true);
        r.setClearColor(Color(kGrey / 255.0f, kGrey / 255.0f, kGrey / 255.0f, 1));
        r.clear(ZylGraphics::ClearColor);
        queue->setClearBuffer(false);
        queue->process(r);
        const fs::path shots = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
        fs::create_directories(shots);
        const fs::path shot = shots / keepAs;
        r.saveScreenshot(shot.string(), false);
        std::ifstream in(shot, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ZylEngine::IO::MemoryStream stream(bytes.data(), long(bytes.size()));
        ZylGraphics::Image image;
        image.read(stream, "png");
        return image;
    }

    static Pixel at(const ZylGraphics::Image& image, int x, int y)
    {
        const unsigned char* p = image.getPixelBytes(x, y);
        if (image.getFormat() == ZylGraphics::PixelFormat::BGRA8)
            return {p[2], p[1], p[0], p[3]};
        return {p[0], p[1], p[2], p[3]};
    }

    /// Pixels of the window-local area (half-open) for which the test holds.
    static int count(const ZylGraphics::Image& image, const Rectangle& local, const std::function<bool(Pixel)>& test)
    {
        int n = 0;
        for (int y = int(kTop + local.top); y < int(kTop + local.bottom); ++y)
            for (int x = int(kLeft + local.left); x < int(kLeft + local.right); ++x)
                n += test(at(image, x, y));
        return n;
    }

    RendererTest::Environment env{ZylD3D9::Backend::OpenGL};
    RefPointer<ZylGraphics::RenderQueue> queue;
    RefPointer<ZylGraphics::Texture> white;
    ZylGUI::GuiManager* gui = nullptr;
};

// The corner ornaments are lilac; the close cross and the title are white over a dark shadow.
bool lilac(Pixel p) { return p.b > p.g + 40 && p.r > p.g + 20; }
bool light(Pixel p) { return p.r > kGrey + 40 && p.g > kGrey + 40 && p.b > kGrey + 40; }
bool shaded(Pixel p) { return p.r < kGrey - 8 && p.g < kGrey - 8 && p.b < kGrey - 8; }
bool grey(Pixel p) { return std::abs(p.r - kGrey) <= 2 && std::abs(p.g - kGrey) <= 2 && std::abs(p.b - kGrey) <= 2; }

} // namespace

TEST_F(WindowDecoratorPixels, CornersCloseButtonAndTitleWhereComputed)
{
    try {
        useTheme();
        RefPointer<ZylGUI::Window> window = decoratedWindow("Settings");
        const ZylGraphics::Image image = frame("window-decorator.png");

        // Both 32 x 32 ornaments, each in its own corner only.
        EXPECT_GT(count(image, Rectangle(0, 0, 32, 32), lilac), 100);
        EXPECT_GT(count(image, Rectangle(kWidth - 32, kHeight - 32, kWidth, kHeight), lilac), 100);
        EXPECT_EQ(count(image, Rectangle(0, kHeight - 32, 32, kHeight), lilac), 0);
        EXPECT_TRUE(lilac(at(image, int(kLeft) + 8, int(kTop) + 8)));
        EXPECT_TRUE(lilac(at(image, int(kLeft + kWidth) - 9, int(kTop + kHeight) - 9)));

        // The 16 x 16 cross centred on (165, 17), its centre lit, over a shadow reaching 2 pixels past it.
        const Rectangle closeBox(157, 9, 173, 25);
        EXPECT_TRUE(light(at(image, int(kLeft) + 165, int(kTop) + 17)));
        EXPECT_TRUE(light(at(image, int(kLeft) + 164, int(kTop) + 16)));
        EXPECT_GT(count(image, closeBox, light), 10);
        EXPECT_GT(count(image, Rectangle(155, 7, 175, 27), shaded), 10);
        EXPECT_EQ(count(image, Rectangle(150, 0, 155, 32), light), 0);
        EXPECT_EQ(count(image, Rectangle(175, 0, 200, 32), light), 0);

        // The title from (30, 5) at the top, left aligned, over its shadow; nothing lit below it
        // or left of it.
        const int titleLit = count(image, Rectangle(30, 5, 150, 30), light);
        EXPECT_GT(titleLit, 40);
        EXPECT_GT(count(image, Rectangle(30, 5, 42, 30), light), 5);
        EXPECT_GT(count(image, Rectangle(28, 3, 150, 32), shaded), 40);
        EXPECT_EQ(count(image, Rectangle(0, 0, 28, 40), light), 0);
        EXPECT_EQ(count(image, Rectangle(32, 40, kWidth - 32, kHeight), light), 0);
        // Nothing but the decoration: the middle of the window is the grey behind it.
        EXPECT_TRUE(grey(at(image, int(kLeft + 100), int(kTop + 70))));
    } catch (const ZylEngine::Exception& e) {
        FAIL() << e.getMessage();
    }
}

TEST_F(WindowDecoratorPixels, ThemeWithoutTheTitleFontDrawsNothing)
{
    try {
        useTheme("\"WindowTitle\" : \"core/themes/serkala2/sans-bold.ttf|10\"",
                 "\"NoWindowTitle\" : \"core/themes/serkala2/sans-bold.ttf|10\"");
        RefPointer<ZylGUI::Window> window = decoratedWindow("Settings");
        const ZylGraphics::Image image = frame("window-decorator-untitled.png");
        EXPECT_EQ(count(image, Rectangle(0, 0, kWidth, kHeight), [](Pixel p) { return !grey(p); }), 0);
    } catch (const ZylEngine::Exception& e) {
        FAIL() << e.getMessage();
    }
}
