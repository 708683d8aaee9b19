// Real pixels of the GUI through OpenGL (Mesa, headless), with the authored theme and fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/RendererEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/FileResourceManagerSource.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Images/ImageCodec.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylGraphics/Shading/Material.h"
#include "ZylGraphics/Shading/Shader.h"
#include "ZylGraphics/Text/Font.h"

namespace {

using ZylEngine::Math::Color;
using ZylEngine::Tools::RefPointer;

namespace fs = std::filesystem;

struct Pixel {
    int r, g, b, a;
};

class GuiGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        factory.addClass<ZylGraphics::Shader>("Shader", "RefCounted,Resource");
        factory.addClass<ZylGraphics::Material>("Material", "RefCounted,Object,Serializable");
        ZylGraphics::Font::registerClass();
        ZylGraphics::registerImageCodecs();
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "GuiMedia", (fs::path(ZYL_TEST_SOURCE_DIR) / "media").string()));
        env.resources().addSource(new ZylEngine::IO::FileResourceManagerSource(
            "GuiGenerated", (fs::path(ZYL_TEST_BINARY_DIR) / "generated-media").string()));
        env.openHeadless(256, 256);
        // The brush's untextured shapes sample the default texture: a white pixel.
        white = env.renderer().createTexture();
        ZylGraphics::Image pixel;
        const uint32_t one = 0xFFFFFFFFu;
        pixel.setData(&one, 1, 1, 1, ZylGraphics::PixelFormat::BGRA8);
        white->upload(pixel, false);
        env.resources().setDefaultResource("Texture", white.get());
        queue = new ZylGraphics::RenderQueue();
        ZylGUI::ZylGUILibrary_Initialize(env.core());
        gui = dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService")).getGui("Default");
        gui->setPointerSource(nullptr);
        env.resources().setDefaultResource("Theme", "core/themes/serkala2.theme");
    }
    void TearDown() override
    {
        dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService")).shutdown(env.core());
        queue->clear();
        queue.release();
    }

    void check();

    /// Draws the frame with black behind and reads the back buffer.
    ZylGraphics::Image frame()
    {
        auto& r = env.renderer();
        r.setRenderTarget(0, nullptr, 0, true);
        r.setClearColor(Color(0, 0, 0, 1));
        r.clear(ZylGraphics::ClearColor);
        queue->setClearBuffer(false);
        queue->process(r);
        const fs::path shot = env.folder() / "shot.png";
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

    RendererTest::Environment env{ZylD3D9::Backend::OpenGL};
    RefPointer<ZylGraphics::RenderQueue> queue;
    RefPointer<ZylGraphics::Texture> white;
    ZylGUI::GuiManager* gui = nullptr;
};

} // namespace

TEST_F(GuiGL, HalfOpacityWindowPutsHalfAlphaTextOverTheVignette)
{
    try {
        check();
    } catch (const ZylEngine::Exception& e) {
        FAIL() << e.getMessage();
    }
}

void GuiGL::check()
{
    // The vignette: a disabled layer-0 window of display size, tinted black.
    RefPointer<ZylGUI::Window> vignette(gui->createWindow(true));
    vignette->setBorderVisible(false);
    vignette->setOrderLayer(0);
    vignette->setEnabled(false);
    vignette->setSize(256, 256);
    auto* picture = vignette->createWidget<ZylGUI::ImageWidget>();
    picture->setSize(256, 256);
    picture->setImage("core/textures/vignette.png");
    ASSERT_NE(picture->getImage(), nullptr);
    picture->setColor(Color(0, 0, 0, 1));
    vignette->show(false, true);

    // A borderless layer-2 window at half opacity with a white panel at its left and "Hello".
    RefPointer<ZylGUI::Window> window(gui->createWindow(true));
    window->setBorderVisible(false);
    window->setPosition(0, 0);
    window->setSize(256, 256);
    window->setOpacity(0.5f);
    auto* panel = window->createWidget<ZylGUI::RectangleWidget>();
    panel->setColor(Color(1, 1, 1, 1));
    panel->setPosition(0, 100);
    panel->setSize(20, 20);
    auto* hello = window->createWidget<ZylGUI::TextWidget>();
    hello->setText("Hello");
    hello->setColor(Color(1, 1, 1, 1));
    hello->setPosition(100, 120);
    hello->setSize(100, 20);
    window->show(false, true);

    const ZylGraphics::Image image = frame();
    // The white panel at half opacity over the black clear: about 128 in every channel. The
    // vignette is dark (alpha about 0.7) there: had it been drawn over the window, this would be dark.
    const Pixel p = at(image, 10, 110);
    EXPECT_NEAR(p.r, 128, 6);
    EXPECT_NEAR(p.g, 128, 6);
    // The corner: the vignette's dark edge over black stays dark.
    const Pixel corner = at(image, 1, 1);
    EXPECT_LT(corner.r, 10);
    // Text pixels inside the label's rectangle, none brighter than half white.
    int lit = 0, brightest = 0;
    for (int y = 120; y < 140; ++y)
        for (int x = 100; x < 200; ++x) {
            const Pixel q = at(image, x, y);
            lit += q.r > 40;
            brightest = std::max(brightest, q.r);
        }
    EXPECT_GT(lit, 20);
    EXPECT_NEAR(brightest, 128, 8);

    // Without the half-opacity window, the centre is the vignette's clear centre: black.
    window->hide(false);
    const ZylGraphics::Image alone = frame();
    EXPECT_LT(at(alone, 150, 130).r, 10);
}
