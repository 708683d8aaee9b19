// The creation screen as a whole: every page built from the archive and kept as a picture, every
// step label of the progress strip readable on every page, and on the smallest screen the name
// header and the camera box beside the statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ZylEngine/IO/FileStream.h"
#include "ZylGraphics/Render/Renderer.h"
#include "ZylGraphics/Text/Font.h"
#include "support/CreationPagesFixture.h"

namespace CreationPagesTest {
namespace {

/// The screen as the last frame left it, kept as <build>/test-shots/<name> and read back.
ZylGraphics::Image screenPicture(const std::string& name)
{
    const fs::path file = DemoTest::saveScreen(name);
    ZylGraphics::Image image;
    ZylEngine::IO::FileStream stream;
    stream.open(file.string(), "rb");
    image.read(stream, "png");
    return image;
}

/// The relative luminance of an 8-bit sRGB colour.
float luminance(const Color& c)
{
    auto linear = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

/// How far the text in the area stands out from what is behind it: the contrast ratio, 1 to 21,
/// between the area's most common luminance (its background) and the pixel furthest from it.
float textContrast(const ZylGraphics::Image& image, const ZylGUI::Rectangle& area)
{
    std::vector<float> lights;
    for (int y = std::max(0, int(area.top)); y < std::min(int(image.getHeight()), int(area.bottom)); ++y)
        for (int x = std::max(0, int(area.left)); x < std::min(int(image.getWidth()), int(area.right)); ++x) {
            const unsigned char* p = image.getPixelBytes(x, y);
            const bool bgra = image.getFormat() == ZylGraphics::PixelFormat::BGRA8 ||
                              image.getFormat() == ZylGraphics::PixelFormat::ARGB8;
            lights.push_back(luminance(bgra ? Color(p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f)
                                            : Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f)));
        }
    if (lights.empty())
        return 1.0f;
    std::vector<float> sorted = lights;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const float background = sorted[sorted.size() / 2];
    float text = background;
    for (float light : lights)
        if (std::abs(light - background) > std::abs(text - background))
            text = light;
    return (std::max(text, background) + 0.05f) / (std::min(text, background) + 0.05f);
}

/// The area inside a widget, a few pixels in from its edges (and the bar's frame).
ZylGUI::Rectangle inside(const ZylGUI::Widget* widget)
{
    const ZylGUI::Rectangle r = widget->getScreenRectangle();
    return ZylGUI::Rectangle(r.left + 3.0f, r.top + 3.0f, r.right - 3.0f, r.bottom - 3.0f);
}

TEST_F(CreationPages, EveryPageBuildsFromTheArchiveAndIsKeptAsAPicture)
{
    const fs::path shots = DemoTest::shotsFolder();
    const char* const names[] = {"species", "bloodlines", "colours", "body", "birthplace"};
    for (int step = 0; step <= 4; ++step) {
        if (step > 0)
            click(window->getNextButton());
        ASSERT_EQ(window->getStep(), step);
        EXPECT_FALSE(window->getPage(step)->getChildren().empty()) << names[step];
        EXPECT_TRUE(window->getNextButton()->getEnabled()) << names[step];
        frames(2, 0.0f);
        ZylGraphics::Renderer::Get()->saveScreenshot((shots / ("demo-page-" + std::string(names[step]) + ".png")).string(),
                                                     false);
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, EveryStepLabelOfTheProgressStripCanBeReadOnEveryPage)
{
    CreateCharacterProgressWindow* strip = state->getProgressWindow();
    for (int step = 0; step <= 9; ++step) {
        SCOPED_TRACE(step);
        walkTo(step);
        ASSERT_EQ(strip->getCurrentStep(), step);
        EXPECT_FLOAT_EQ(strip->getBar(step)->getValue(), 1.0f);
        frames(2, 0.0f);
        const ZylGraphics::Image image = screenPicture("demo-strip-page-" + std::to_string(step) + ".png");
        // The current step on its full bar, a step reached before it and one not reached yet.
        EXPECT_GE(textContrast(image, inside(strip->getLabel(step))), 4.5f) << "the current step";
        if (step > 0) {
            EXPECT_GE(textContrast(image, inside(strip->getLabel(step - 1))), 4.5f) << "a reached step";
        }
        if (step < 9) {
            EXPECT_GE(textContrast(image, inside(strip->getLabel(step + 1))), 3.0f) << "a step ahead";
        }
    }
}

TEST_F(CreationPages, OnTheSmallestScreenTheNameHeaderAndTheCameraBoxStayBesideTheStatistics)
{
    const Vector2 before(float(ZylGraphics::Renderer::Get()->getDisplayMode().width),
                         float(ZylGraphics::Renderer::Get()->getDisplayMode().height));
    const Vector2 display(1280.0f, 720.0f);
    ASSERT_TRUE(DemoTest::resizeWindow(*app, display));
    // The origin with the longest title, and a name of the most letters an entry takes.
    std::string origin;
    size_t longest = 0;
    for (const auto& [id, record] : constants().getConstant("species.veskari.origins").getMap()) {
        const size_t length = ZylEngine::Tools::getValueFromMap(record.getMap(), "origin-title").getAsString().size();
        if (length > longest) {
            longest = length;
            origin = id;
        }
    }
    walkTo(4);
    auto* list = static_cast<ZylGUI::ImageListWidget*>(find(window->getPage(4), "ImageListWidget").at(0));
    clickRow(list, entryIndex(list, origin));
    ASSERT_EQ(value("character.origin"), origin);
    walkTo(5);
    clear(window->getCharacterNameEntry());
    type(window->getCharacterNameEntry(), "quillathrenmoxvy");
    ASSERT_EQ(value("character.name").size(), 16u);
    frames(2, 0.0f);
    DemoTest::saveScreen("demo-creation-1280x720.png");

    const ZylGUI::Rectangle statistics = window->getStatisticsWindow()->getRectangle();
    const ZylGUI::Rectangle creation = window->getWindow()->getRectangle();
    auto inside = [&](const ZylGUI::Rectangle& r) {
        return r.left >= 0.0f && r.top >= 0.0f && r.right <= display.x && r.bottom <= display.y;
    };
    // The header lies between the two windows, and its text, laid out at its width, fits it.
    ZylGUI::TextWidget* header = window->getNameText();
    const ZylGUI::Rectangle text = header->getScreenRectangle();
    EXPECT_GE(text.left, creation.right);
    EXPECT_LE(text.right, statistics.left) << header->getText();
    ZylGraphics::Font* font = header->getRenderFont();
    ASSERT_NE(font, nullptr);
    EXPECT_LE(font->getTextHeight(header->getText(), text.getWidth()), text.getHeight()) << header->getText();
    for (const char* word : {"Quillathrenmoxvy", "da'"})
        EXPECT_LE(font->getTextWidth(word), text.getWidth()) << word;
    // The camera box: inside the window, clear of both windows beside it.
    const ZylGUI::Rectangle box = state->getCameraControlsWindow()->getWindow()->getRectangle();
    EXPECT_TRUE(inside(box)) << box.left << ", " << box.top << " to " << box.right << ", " << box.bottom;
    EXPECT_GE(box.left, creation.right);
    EXPECT_LE(box.right, statistics.left);
    for (const ZylGUI::Rectangle& r : {statistics, creation, state->getProgressWindow()->getWindow()->getRectangle()})
        EXPECT_TRUE(inside(r)) << r.left << ", " << r.top << " to " << r.right << ", " << r.bottom;
    EXPECT_TRUE(DemoTest::resizeWindow(*app, before));
}

} // namespace
} // namespace CreationPagesTest
