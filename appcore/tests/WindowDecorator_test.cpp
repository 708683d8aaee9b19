// The themed window decorator on a window of the GUI layer: its title rectangle, the drag it
// allows, and the close button's shadow, drawn on the capturing renderer.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "SerkalaCore/SerkalaWindowDecorator.h"
#include "ZylGraphics/Images/ImageCodec.h"

namespace {

using GuiTest::Color;
using GuiTest::Rectangle;
using GuiTest::RefPointer;
using GuiTest::Vector2;
using Serkala::SerkalaWindowDecorator;

void expectRectangle(const Rectangle& got, float left, float top, float width, float height)
{
    EXPECT_FLOAT_EQ(got.left, left);
    EXPECT_FLOAT_EQ(got.top, top);
    EXPECT_FLOAT_EQ(got.getWidth(), width);
    EXPECT_FLOAT_EQ(got.getHeight(), height);
}

} // namespace

TEST(WindowDecorator, TitleRectangleFollowsTheWidthAndDecidesWhereAPressDrags)
{
    GuiTest::GuiEnvironment env;
    RefPointer<SerkalaWindowDecorator> decorator(static_cast<SerkalaWindowDecorator*>(SerkalaWindowDecorator::factory()));
    EXPECT_TRUE(decorator->getOverrideWindowTitle());
    RefPointer<ZylGUI::Window> window = env.window(50, 50, 200, 120, true);

    // Before any resize the rectangle is empty: only its one point, edges included, is inside.
    expectRectangle(decorator->getTitleRectangle(), 0, 0, 0, 0);
    for (auto [point, inside] : {std::pair{Vector2(0, 0), true}, {Vector2(0.5f, 0), false}, {Vector2(0, 0.5f), false},
                                 {Vector2(-0.5f, 0), false}})
        EXPECT_EQ(decorator->getPointInTitle(*window, point), inside) << point.x << ", " << point.y;

    window->setDecorator(decorator.get());
    expectRectangle(decorator->getTitleRectangle(), 30, 5, 140, 25);
    for (auto [point, inside] : {std::pair{Vector2(30, 5), true}, {Vector2(170, 30), true}, {Vector2(100, 17), true},
                                 {Vector2(29.5f, 17), false}, {Vector2(100, 30.5f), false}, {Vector2(0, 0), false}})
        EXPECT_EQ(decorator->getPointInTitle(*window, point), inside) << point.x << ", " << point.y;
    window->setSize(300, 120);
    expectRectangle(decorator->getTitleRectangle(), 30, 5, 240, 25);
    window->setSize(200, 120);

    // A title change and the start and end of a drag ask for the decoration to be redrawn.
    window->_clearDirty();
    window->setText("Settings");
    EXPECT_TRUE(window->isDirty());
    window->_clearDirty();
    env.press(50 + 100, 50 + 17);
    EXPECT_TRUE(window->isDirty());
    window->_clearDirty();
    env.moveTo(50 + 120, 50 + 27);
    env.release(50 + 120, 50 + 27);
    EXPECT_TRUE(window->isDirty());
    EXPECT_FLOAT_EQ(window->getPosition().x, 70);
    EXPECT_FLOAT_EQ(window->getPosition().y, 60);

    // The layer's own title bar starts at the left edge; the decorator's title does not, so a
    // press there leaves the window in place.
    env.press(70 + 10, 60 + 17);
    env.moveTo(70 + 40, 60 + 40);
    env.release(70 + 40, 60 + 40);
    EXPECT_FLOAT_EQ(window->getPosition().x, 70);
    EXPECT_FLOAT_EQ(window->getPosition().y, 60);
}

TEST(WindowDecorator, WithoutAThemeTheTitleRectangleStaysEmpty)
{
    GuiTest::GuiEnvironment env(false);
    RefPointer<SerkalaWindowDecorator> decorator(new SerkalaWindowDecorator());
    RefPointer<ZylGUI::Window> window = env.window(50, 50, 200, 120, true);
    window->setDecorator(decorator.get());
    window->setText("Settings");
    window->setSize(300, 150);
    expectRectangle(decorator->getTitleRectangle(), 0, 0, 0, 0);
    EXPECT_FALSE(decorator->getPointInTitle(*window, Vector2(100, 17)));
    // Nothing is drawn, so there is no close button either.
    EXPECT_FALSE(decorator->getPointInCloseButton(*window, Vector2(265, 17)));
}

TEST(WindowDecorator, APressOnTheDrawnCloseButtonHidesTheWindowAndNowhereElse)
{
    GuiTest::GuiEnvironment env;
    ZylGraphics::registerImageCodecs();
    env.theme()->loadMedia();
    ZylGraphics::Texture* close = env.theme()->getWidgetTexture("Window", "CloseWindow", "CloseWindow");
    ASSERT_NE(close, nullptr);
    ASSERT_FLOAT_EQ(close->getSize().x, 16);
    ASSERT_FLOAT_EQ(close->getSize().y, 16);
    RefPointer<ZylGUI::Window> behind = env.window(0, 0, 100, 100);
    RefPointer<ZylGUI::Window> window = env.window(50, 50, 200, 120);
    window->setText("Settings");
    window->setDecorator(new SerkalaWindowDecorator());

    // On a 200-wide window the 16-pixel button covers local (157..173, 9..25), inside the
    // decorator's title (30..170, 5..30). The layer's own close box, (173..192, 8..27), means
    // nothing on a decorated window.
    enum Outcome { Hides, Drags, Stays };
    struct Case {
        Vector2 local;
        bool closeable;
        Outcome outcome;
    };
    for (const Case& c : {Case{Vector2(165, 17), true, Hides}, Case{Vector2(157, 9), true, Hides},
                          Case{Vector2(173, 25), true, Hides}, Case{Vector2(182, 17), true, Stays},
                          Case{Vector2(188, 10), true, Stays}, Case{Vector2(156.5f, 17), true, Drags},
                          Case{Vector2(100, 17), true, Drags}, Case{Vector2(165, 17), false, Drags}}) {
        SCOPED_TRACE(testing::Message() << c.local.x << ", " << c.local.y << (c.closeable ? "" : " not closeable"));
        window->setCloseable(c.closeable);
        window->setPosition(50, 50);
        window->show(false, true);
        ASSERT_EQ(env.gui().getActiveWindow(), window.get());
        // The press, then a move before the release: a drag would carry the window along.
        env.press(50 + c.local.x, 50 + c.local.y);
        env.moveTo(50 + c.local.x + 10, 50 + c.local.y + 20);
        env.release(50 + c.local.x + 10, 50 + c.local.y + 20);
        EXPECT_EQ(window->getVisible(), c.outcome != Hides);
        // Hiding the active window hands activation to the one behind it.
        EXPECT_EQ(env.gui().getActiveWindow(), c.outcome == Hides ? behind.get() : window.get());
        EXPECT_EQ(window->getPosition(), c.outcome == Drags ? Vector2(60, 70) : Vector2(50, 50));
    }
}

TEST(WindowDecorator, CloseButtonShadowsThenDrawsCentredLeftOfTheRightEdge)
{
    // The shadow is black under a light colour and white under a dark one (HSV value above 0.25).
    struct Case {
        float value;
        Color shadow;
    };
    for (const Case& c : {Case{0.2f, Color(1, 1, 1, 0.1f)}, Case{0.9f, Color(0, 0, 0, 0.1f)},
                          Case{0.25f, Color(1, 1, 1, 0.1f)}, Case{0.26f, Color(0, 0, 0, 0.1f)}}) {
        Color colour;
        colour.setHSVA(0.6f, 0.5f, c.value, 0.8f);
        const Color shadow = SerkalaWindowDecorator::getShadowColor(colour);
        EXPECT_EQ(shadow.r, c.shadow.r) << c.value;
        EXPECT_EQ(shadow.g, c.shadow.g) << c.value;
        EXPECT_EQ(shadow.b, c.shadow.b) << c.value;
        EXPECT_FLOAT_EQ(shadow.a, 0.1f) << c.value;
    }

    GuiTest::GuiEnvironment env;
    // The theme's pictures, from the generated media the environment reads after the theme.
    ZylGraphics::registerImageCodecs();
    env.theme()->loadMedia();
    RefPointer<ZylGUI::Window> window = env.window(50, 50, 200, 120, true);
    window->setText("Settings");
    window->setDecorator(new SerkalaWindowDecorator());
    env.renderer().draws.clear();
    env.draw();
    ZylGraphics::Texture* close = env.theme()->getWidgetTexture("Window", "CloseWindow", "CloseWindow");
    ASSERT_NE(close, nullptr);
    // The decoration is drawn into a texture of the window's size: vertices in its pixels.
    std::vector<BrushTest::Vertex> vertices;
    for (const BrushTest::Draw& d : env.renderer().draws)
        if (d.texture == close)
            vertices.insert(vertices.end(), d.vertices.begin(), d.vertices.end());
    ASSERT_EQ(vertices.size(), 26u * 6u);
    const Color themed = env.theme()->getWidgetColor("Window", "CloseWindow", Color(), window.get());
    for (size_t quad = 0; quad < 26; ++quad) {
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (size_t i = quad * 6; i < quad * 6 + 6; ++i) {
            const float x = (vertices[i].x + 1.0f) * 100.0f;
            const float y = 120.0f - (vertices[i].y + 1.0f) * 60.0f;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        const int dx = quad < 25 ? int(quad / 5) - 2 : 0;
        const int dy = quad < 25 ? int(quad % 5) - 2 : 0;
        EXPECT_NEAR((left + right) * 0.5f, 165.0f + float(dx), 0.01f) << quad;
        EXPECT_NEAR((top + bottom) * 0.5f, 17.0f + float(dy), 0.01f) << quad;
        EXPECT_NEAR(right - left, close->getSize().x, 0.01f) << quad;
        const BrushTest::Vertex& v = vertices[quad * 6];
        const Color expected = quad < 25 ? Color(0, 0, 0, 0.1f) : themed;
        EXPECT_NEAR(v.r, expected.r, 1e-5f) << quad;
        EXPECT_NEAR(v.a, expected.a, 1e-5f) << quad;
    }

    // A window that cannot be closed gets no close button.
    window->setCloseable(false);
    window->flagDirty();
    env.renderer().draws.clear();
    env.draw();
    for (const BrushTest::Draw& d : env.renderer().draws)
        EXPECT_NE(d.texture, close);
}
