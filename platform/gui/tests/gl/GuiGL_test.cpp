// Real pixels of the GUI through OpenGL (Mesa, headless), with the authored theme and fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/GuiRendererSupport.h"
#include "support/GuiTestSupport.h"
#include "support/RendererEnvironment.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGUI/ZylGUI.h"
#include "ZylGraphics/Images/Image.h"
#include "ZylGraphics/Render/RenderQueue.h"
#include "ZylGraphics/Render/Texture.h"
#include "ZylInput/InputMessage.h"

namespace {

using ZylEngine::Math::Color;
using ZylEngine::Math::Rectangle;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::Variant;

namespace fs = std::filesystem;

struct Pixel {
    int r, g, b, a;
};

class GuiGL : public ::testing::Test {
protected:
    explicit GuiGL(int width = 256, int height = 256) : width(width), height(height) {}

    void SetUp() override
    {
        white = GuiTest::startGuiOnRenderer(env, width, height, ZYL_TEST_SOURCE_DIR, ZYL_TEST_BINARY_DIR);
        queue = new ZylGraphics::RenderQueue();
        ZylGUI::ZylGUILibrary_Initialize(env.core());
        gui = dynamic_cast<ZylGUI::GuiService&>(*env.core().getService("GuiService")).getGui("Default");
        gui->setPointerSource(&pointer);
        env.resources().setDefaultResource("Theme", "core/themes/serkala2.theme");
    }
    void TearDown() override
    {
        gui->setPointerSource(nullptr);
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

    /// Keeps the last frame's picture in the build tree, to be looked at.
    void keepShot(const std::string& name)
    {
        const fs::path folder = fs::path(ZYL_TEST_BINARY_DIR) / "test-shots";
        fs::create_directories(folder);
        fs::copy_file(env.folder() / "shot.png", folder / name, fs::copy_options::overwrite_existing);
    }

    void button(const Vector2& point, bool down)
    {
        pointer.at = point;
        gui->onInputMessage(ZylInput::InputMessage(ZylInput::InputMessageType::Button, "Mouse", "Left Button", 0,
                                                   Variant(down ? 1.0f : 0.0f), 0));
    }
    void click(const Vector2& point)
    {
        button(point, true);
        button(point, false);
    }
    void wheel(float amount)
    {
        gui->onInputMessage(
            ZylInput::InputMessage(ZylInput::InputMessageType::Axis, "Mouse", "Z Axis", 2, Variant(amount), 0));
    }

    /// Pixels inside the area (display pixels, half-open) for which the test holds.
    static int count(const ZylGraphics::Image& image, const Rectangle& area, const std::function<bool(Pixel)>& test)
    {
        int n = 0;
        for (int y = int(area.top); y < int(area.bottom); ++y)
            for (int x = int(area.left); x < int(area.right); ++x)
                n += test(at(image, x, y));
        return n;
    }

    static Pixel at(const ZylGraphics::Image& image, int x, int y)
    {
        const unsigned char* p = image.getPixelBytes(x, y);
        if (image.getFormat() == ZylGraphics::PixelFormat::BGRA8)
            return {p[2], p[1], p[0], p[3]};
        return {p[0], p[1], p[2], p[3]};
    }

    int width, height;
    GuiTest::FakePointer pointer;
    RendererTest::Environment env{ZylD3D9::Backend::OpenGL};
    RefPointer<ZylGraphics::RenderQueue> queue;
    RefPointer<ZylGraphics::Texture> white;
    ZylGUI::GuiManager* gui = nullptr;
};

/// A display large enough for windows, lists and popups side by side.
class GuiGLScene : public GuiGL {
protected:
    GuiGLScene() : GuiGL(480, 360) {}
};

bool greenText(Pixel p) { return p.g > 100 && p.g > p.r + 60 && p.g > p.b + 60; }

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

TEST_F(GuiGLScene, AModalWindowIsNeverCoveredByAListLeftOpenBelowIt)
{
    RefPointer<ZylGUI::Window> page(gui->createWindow(true));
    page->setText("Character");
    page->setPosition(20, 20);
    page->setSize(300, 250);
    auto* select = page->createWidget<ZylGUI::SelectWidget>();
    select->setPosition(10, 10);
    select->setSize(200, 22);
    select->setColor(Color(0, 1, 0, 1)); // its rows' text is the only green in the picture
    for (int i = 0; i < 6; ++i)
        select->addEntry("Entry " + std::to_string(i), "", Variant(i));
    page->show(false, true);
    click(select->getScreenRectangle().getCenter());
    ASSERT_TRUE(select->isOpen());
    const Rectangle list = select->getPopupRectangle();
    EXPECT_GT(count(frame(), list, greenText), 50); // the open list is drawn
    keepShot("GuiListOpenBeforeModal.png");

    ZylGUI::Window* question = gui->createQuestionWindow("Web", "The browser answered. Link this account now?",
                                                         "Yes,No", nullptr, Vector2(300, 100), nullptr);
    question->show(false, true);
    const Rectangle over = list.intersect(question->getRectangle());
    ASSERT_GT(over.getWidth(), 50.0f);
    ASSERT_GT(over.getHeight(), 30.0f);
    const ZylGraphics::Image image = frame();
    keepShot("GuiModalOverOpenList.png");
    EXPECT_EQ(count(image, over, greenText), 0);
    EXPECT_EQ(count(image, list, greenText), 0); // closed, not only covered
    // The question itself is there: its text and buttons are light on its dark panel.
    EXPECT_GT(count(image, question->getRectangle(), [](Pixel p) { return p.r > 180 && p.g > 180; }), 50);
}

TEST_F(GuiGLScene, AnOpenListCoversTheTextBehindItsRows)
{
    // As on a creation page: a list with a label just below it, which the open list covers.
    RefPointer<ZylGUI::Window> page(gui->createWindow(true));
    page->setText("Create Character");
    page->setPosition(20, 20);
    page->setSize(400, 250);
    auto* select = page->createWidget<ZylGUI::SelectWidget>();
    select->setPosition(10, 10);
    select->setSize(300, 22);
    for (const char* name : {"Female", "Male", "Other"})
        select->addEntry(name, "", Variant(0));
    auto* label = page->createWidget<ZylGUI::TextWidget>();
    label->setText("Please select your character's age:");
    label->setColor(Color(0, 1, 0, 1)); // the only green in the picture
    label->setPosition(10, 40);
    label->setSize(300, 15);
    page->show(false, true);
    const Rectangle under = label->getScreenRectangle();
    EXPECT_GT(count(frame(), under, greenText), 50); // the label is drawn

    click(select->getScreenRectangle().getCenter());
    ASSERT_TRUE(select->isOpen());
    pointer.at = Vector2(460, 340); // the pointer away from the rows: no row is lit
    gui->onFrameStep(0.0f);
    const Rectangle covered = under.intersect(select->getPopupRectangle());
    ASSERT_GT(covered.getHeight(), 10.0f);
    const ZylGraphics::Image image = frame();
    keepShot("GuiOpenListOverText.png");
    // The rows' panel and text have no more green than red: any green there is the label's.
    EXPECT_EQ(count(image, covered, [](Pixel p) { return p.g > p.r + 1; }), 0)
        << "the label shows through the list's rows";
}

TEST_F(GuiGLScene, OnlyTheActiveWindowDrawsACaret)
{
    std::vector<RefPointer<ZylGUI::Window>> windows;
    std::vector<ZylGUI::TextEntryWidget*> entries;
    for (float x : {10.0f, 250.0f}) {
        RefPointer<ZylGUI::Window> window(gui->createWindow(true));
        window->setPosition(x, 10);
        window->setSize(200, 80);
        auto* entry = window->createWidget<ZylGUI::TextEntryWidget>();
        entry->setPosition(10, 10);
        entry->setSize(150, 20);
        window->show(false, true);
        click(entry->getScreenRectangle().getCenter());
        windows.push_back(window);
        entries.push_back(entry);
    }
    auto white = [](Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    for (int active : {1, 0}) {
        click(entries[size_t(active)]->getScreenRectangle().getCenter());
        ASSERT_EQ(gui->getActiveWindow(), windows[size_t(active)].get());
        const ZylGraphics::Image image = frame();
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(windows[size_t(i)]->getFocused(), entries[size_t(i)]); // both keep their focus
            const int caret = count(image, entries[size_t(i)]->getClientRectangle(), white);
            if (i == active)
                EXPECT_GE(caret, 8) << "active window " << active;
            else
                EXPECT_EQ(caret, 0) << "active window " << active;
        }
    }
}

TEST_F(GuiGLScene, AListWithMoreRowsThanItShowsDrawsItsScrollBar)
{
    RefPointer<ZylGUI::Window> window(gui->createWindow(true));
    window->setPosition(10, 10);
    window->setSize(400, 320);
    auto* longList = window->createWidget<ZylGUI::SelectWidget>();
    longList->setPosition(10, 10);
    longList->setSize(150, 20);
    for (int i = 0; i < 15; ++i)
        longList->addEntry("Row " + std::to_string(i), "", Variant(i));
    auto* shortList = window->createWidget<ZylGUI::SelectWidget>();
    shortList->setPosition(200, 10);
    shortList->setSize(150, 20);
    for (int i = 0; i < 5; ++i)
        shortList->addEntry("Row " + std::to_string(i), "", Variant(i));
    window->show(false, true);

    auto lit = [](Pixel p) { return p.r > 80 && p.b > 80; };
    // Strips along the list's right edge, at its top and at its bottom.
    auto top = [](const Rectangle& p) { return Rectangle(p.right - 10, p.top + 4, p.right - 4, p.top + 14); };
    auto bottom = [](const Rectangle& p) { return Rectangle(p.right - 10, p.bottom - 14, p.right - 4, p.bottom - 4); };
    click(longList->getScreenRectangle().getCenter());
    ASSERT_TRUE(longList->isOpen());
    const Rectangle list = longList->getPopupRectangle();
    ZylGraphics::Image image = frame();
    keepShot("GuiLongListScrollBar.png");
    EXPECT_EQ(count(image, top(list), lit), 60);   // the thumb over the first rows
    EXPECT_EQ(count(image, bottom(list), lit), 0); // the track below it

    pointer.at = list.getCenter();
    for (int i = 0; i < 10; ++i)
        wheel(-120);
    EXPECT_EQ(longList->getFirstShownRow(), 5);
    image = frame();
    EXPECT_EQ(count(image, top(list), lit), 0);
    EXPECT_EQ(count(image, bottom(list), lit), 60);
    // A press on the track above the thumb pages back up.
    click(Vector2(list.right - 6, list.top + 6));
    EXPECT_EQ(longList->getFirstShownRow(), 0);
    EXPECT_TRUE(longList->isOpen());

    click(Vector2(300, 300)); // closes it
    click(shortList->getScreenRectangle().getCenter());
    ASSERT_TRUE(shortList->isOpen());
    image = frame();
    const Rectangle all = shortList->getPopupRectangle();
    EXPECT_EQ(count(image, top(all), lit) + count(image, bottom(all), lit), 0); // every row shown: no bar
}

TEST_F(GuiGLScene, TheColourFieldIsExactAtEveryPixel)
{
    RefPointer<ZylGUI::Window> window(gui->createWindow(true));
    window->setBorderVisible(false);
    window->setPosition(10, 10);
    window->setSize(300, 250);
    auto* colour = window->createWidget<ZylGUI::ColorSelectWidget>();
    colour->setPosition(10, 10);
    colour->setSize(40, 20);
    window->show(false, true);
    click(colour->getScreenRectangle().getCenter());
    ASSERT_TRUE(colour->hasPopup());
    const Rectangle popup = colour->getPopupRectangle();
    // Hue across, saturation down (full at the top), value 1 for white.
    const Rectangle field(popup.left + 5, popup.top + 5, popup.left + 165, popup.bottom - 5);
    auto expected = [&](float x, float y) {
        const float h = std::clamp((x + 0.5f - field.left) / field.getWidth(), 0.0f, 1.0f) * 6.0f;
        const float s = 1.0f - std::clamp((y + 0.5f - field.top) / field.getHeight(), 0.0f, 1.0f);
        const float channel[3] = {std::fabs(h - 3.0f) - 1.0f, 2.0f - std::fabs(h - 2.0f), 2.0f - std::fabs(h - 4.0f)};
        Pixel p{0, 0, 0, 255};
        int* out[3] = {&p.r, &p.g, &p.b};
        for (int c = 0; c < 3; ++c)
            *out[c] = int(std::lround(255.0f * (1.0f - s + s * std::clamp(channel[c], 0.0f, 1.0f))));
        return p;
    };
    const ZylGraphics::Image image = frame();
    keepShot("GuiColourField.png");
    int worst = 0;
    for (int y = int(field.top) + 2; y < int(field.bottom) - 2; ++y)
        for (int x = int(field.left) + 2; x < int(field.right) - 2; ++x) {
            if (x < int(field.left) + 8 && y > int(field.bottom) - 8)
                continue; // the marker of the chosen colour
            const Pixel got = at(image, x, y);
            // A column's edge may fall either side of a pixel centre: the next column counts too.
            int best = 255;
            for (int dx = -1; dx <= 1; ++dx) {
                const Pixel want = expected(float(x + dx), float(y));
                best = std::min(best, std::max({std::abs(got.r - want.r), std::abs(got.g - want.g),
                                                std::abs(got.b - want.b)}));
            }
            worst = std::max(worst, best);
        }
    EXPECT_LE(worst, 4);
}
