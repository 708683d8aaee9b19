/*
 * Checks what the GUI draws by rendering frames into a capturing renderer and reading back the
 * draws. Helpers pick out draws by a vertex colour, so tests give the widget under test an unusual
 * colour and then look at clip, texture or pixel extent. Other tests send wheel and mouse input
 * and compare scroll offsets or selections with worked-out geometry. A captured list belongs to
 * its frame, so results are read before the next one is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/GuiTestSupport.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

class GuiDrawing : public ::testing::Test {
protected:
    GuiEnvironment env;
};

// One vertex is enough, but all four of its channels must match within the tolerance.
bool hasColor(const BrushTest::Draw& draw, const Color& c, float tolerance = 1e-3f)
{
    for (const BrushTest::Vertex& v : draw.vertices)
        if (std::fabs(v.r - c.r) < tolerance && std::fabs(v.g - c.g) < tolerance && std::fabs(v.b - c.b) < tolerance &&
            std::fabs(v.a - c.a) < tolerance)
            return true;
    return false;
}

// The result points into the list passed in, so it is good only while that list stays unchanged.
std::vector<const BrushTest::Draw*> drawsWith(const std::vector<BrushTest::Draw>& draws, const Color& c)
{
    std::vector<const BrushTest::Draw*> out;
    for (const BrushTest::Draw& d : draws)
        if (hasColor(d, c))
            out.push_back(&d);
    return out;
}

// Edges may overshoot by a thousandth, so rounding in the layout doesn't fail a test.
bool inside(const Rectangle& inner, const Rectangle& outer)
{
    return inner.left >= outer.left - 1e-3f && inner.top >= outer.top - 1e-3f && inner.right <= outer.right + 1e-3f &&
           inner.bottom <= outer.bottom + 1e-3f;
}

// Notes how many draws had been captured when its turn in the queue came. It keeps references, so
// the log and the renderer must outlive it.
struct Marker : ZylGraphics::RenderListener {
    Marker(std::vector<std::string>& log, BrushTest::CapturingRenderer& renderer, std::string name)
        : log(log), renderer(renderer), name(std::move(name))
    {
    }
    void render(ZylGraphics::Renderer&) override { log.push_back(name + ":" + std::to_string(renderer.draws.size())); }
    std::vector<std::string>& log;
    BrushTest::CapturingRenderer& renderer;
    std::string name;
};

} // namespace

TEST_F(GuiDrawing, DrawsBetweenTheListenersAtOrders1990And2100)
{
    std::vector<std::string> log;
    RefPointer<Marker> before(new Marker(log, env.renderer(), "1990"));
    RefPointer<Marker> after(new Marker(log, env.renderer(), "2100"));
    env.queue().addListener(before.get(), 1990);
    env.queue().addListener(after.get(), 2100);
    RefPointer<Window> window = env.window(10, 10, 100, 100);
    const size_t drawn = env.draw().size();
    ASSERT_GT(drawn, 0u);
    // Nothing was drawn when order 1990 ran, and the whole frame was there at order 2100, so all
    // drawing of the GUI falls between the two.
    EXPECT_EQ(log, (std::vector<std::string>{"1990:0", "2100:" + std::to_string(drawn)}));
    // The log is local to this test while the queue is reached through the fixture, so the markers
    // leave before the log goes.
    env.queue().removeListener(before.get());
    env.queue().removeListener(after.get());
}

TEST_F(GuiDrawing, ScrollingContainerClipsAndScrollsByTheWheel)
{
    RefPointer<Window> window = env.window(100, 50, 300, 300, false);
    auto* page = window->createWidget<ScrollingContainerWidget>();
    page->setBorderVisible(false);
    page->setPosition(0, 0);
    page->setSize(250, 200);
    page->setScrollMode(0);
    const Color mark(0.25f, 0.5f, 0.75f, 1.0f);
    std::vector<Widget*> rows;
    for (int i = 0; i < 10; ++i) {
        auto* row = page->createWidget<RectangleWidget>();
        row->setColor(mark);
        row->setPosition(10, float(i) * 60);
        row->setSize(200, 50); // the last ends at y = 590
        rows.push_back(row);
    }
    const Color thumb = env.theme()->getWidgetColor("ScrollBar", "Thumb", Color(), nullptr);
    // Content that overflows isn't enough for a scroll bar: the range is worked out only when
    // updateScrollRange is called.
    EXPECT_TRUE(drawsWith(env.draw(), thumb).empty()); // no range yet: no bar

    page->updateScrollRange();
    // The last row ends at 540 + 50 = 590, and 5 are added below it; less the page height of 200,
    // the range is 395.
    EXPECT_FLOAT_EQ(page->getScrollRange(), 595.0f - 200.0f);
    const Rectangle before = rows[1]->getClientRectangle();
    // The wheel acts on what is under the pointer, so the pointer must be over the page first. One
    // step of -120 scrolls 40 down.
    env.moveTo(150, 100);
    env.wheel(-120);
    const Rectangle moved = rows[1]->getClientRectangle();
    EXPECT_FLOAT_EQ(moved.top, before.top - 40.0f);

    const auto& draws = env.draw();
    const Rectangle client = page->getClientRectangle();
    const auto marked = drawsWith(draws, mark);
    ASSERT_FALSE(marked.empty());
    for (const BrushTest::Draw* d : marked)
        EXPECT_TRUE(inside(d->clip, client)) << d->clip.left << "," << d->clip.top << "," << d->clip.right << ","
                                             << d->clip.bottom;
    EXPECT_FALSE(drawsWith(draws, thumb).empty());

    // Children moved out of the area never make a range by themselves.
    rows[9]->setPosition(10, 2000);
    EXPECT_FLOAT_EQ(page->getScrollRange(), 395.0f);
    // Wheel over a child bubbles to the page; dragging the thumb scrolls.
    env.wheel(-240);
    // Two more steps add 80 to the 40 already scrolled. The large turn back would go far below
    // zero and stops at the top.
    EXPECT_FLOAT_EQ(page->getScrollOffset(), 120.0f);
    env.wheel(12000);
    EXPECT_FLOAT_EQ(page->getScrollOffset(), 0.0f);
}

TEST_F(GuiDrawing, OpacityDisabledLookAndTint)
{
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    window->setOpacity(0.5f);
    auto* label = window->createWidget<TextWidget>();
    label->setText("Hello");
    label->setPosition(10, 10);
    label->setSize(100, 15); // smaller than a line: the text is not cut by its own rectangle
    const Color text = env.theme()->getColor("Text", Color(), nullptr);
    const auto& draws = env.draw();
    // The window's opacity multiplies the text's alpha, and the whole text is expected as a single
    // draw.
    const auto glyphs = drawsWith(draws, Color(text.r, text.g, text.b, text.a * 0.5f));
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0]->texture, env.theme()->getFont("")->getTexture());
    EXPECT_TRUE(inside(glyphs[0]->clip, window->getClientRectangle()));
    float bottom = 0;
    for (const Vector2& p : pixelsOf(*glyphs[0]))
        bottom = std::max(bottom, p.y);
    // The label ends at 10 + 15 = 25, so pixels below that prove the text is cut by the window's
    // client area and not by the label.
    EXPECT_GT(bottom, 25.0f);

    window->setOpacity(1.0f);
    label->setEnabled(false);
    auto* button = window->createWidget<ButtonWidget>();
    button->setPosition(10, 50);
    button->setSize(100, 25);
    button->setText("Go");
    button->setEnabled(false);
    const auto& faded = env.draw();
    EXPECT_EQ(drawsWith(faded, text).size(), 1u); // the passive label draws unchanged
    // Only the caption's alpha changes when the button is disabled, which also keeps it out of the
    // count for the label's colour above.
    EXPECT_EQ(drawsWith(faded, Color(text.r, text.g, text.b, 0.5f)).size(), 1u); // the button caption fades

    auto* vignette = window->createWidget<ImageWidget>();
    RefPointer<ZylGraphics::Texture> white(env.renderer().createTexture());
    vignette->setImage(new BrushTest::SizedTexture(4, 4, 4, 4));
    vignette->setColor(Color(0, 0, 0, 1));
    vignette->setPosition(200, 100);
    vignette->setSize(100, 100);
    const auto& tinted = env.draw();
    const auto black = drawsWith(tinted, Color(0, 0, 0, 1));
    ASSERT_FALSE(black.empty());
    // Other draws could hold black too, so the last match is taken: the image was created after
    // the other widgets.
    EXPECT_EQ(black.back()->texture, vignette->getImage());
}

TEST_F(GuiDrawing, WidgetsOutsideTheirContainerAreCut)
{
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    auto* page = window->createWidget<ContainerWidget>();
    page->setBorderVisible(false);
    page->setPosition(50, 50);
    page->setSize(100, 100);
    auto* slide = page->createWidget<RectangleWidget>();
    const Color mark(0.1f, 0.9f, 0.3f, 1.0f);
    slide->setColor(mark);
    // On the display this spans -30 to 70, so only its right-hand 20 pixels lie in the container.
    // The clip is the container's full rectangle, not the overlap with the child.
    slide->setPosition(-80, 20);
    slide->setSize(100, 20);
    const auto draws = drawsWith(env.draw(), mark);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->clip, Rectangle(50, 50, 150, 150));
    slide->setPosition(500, 20); // wholly outside: the clip is empty and nothing is drawn
    EXPECT_TRUE(drawsWith(env.draw(), mark).empty());
}

TEST_F(GuiDrawing, AnimatedImageButtonsUseTheirThreeFrames)
{
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    auto* left = window->createWidget<ButtonWidget>();
    left->setBorderVisible(false);
    left->setImage("ui/cameracontrols/left.png");
    left->setAnimatedImage(true);
    left->setPosition(10, 10);
    left->setSize(40, 40);
    ASSERT_NE(left->getImage(), nullptr);
    // The three frames lie side by side, each 40 wide, which makes the picture 120 x 40.
    EXPECT_EQ(left->getImage()->getWidth(), 120);
    EXPECT_EQ(left->getImage()->getHeight(), 40);
    // Draws a new frame and derives the picture's frame from the smallest u: 0 gives 0, 1/3 gives
    // 1 and 2/3 gives 2. It returns -1 when the button's image wasn't drawn.
    auto frameOf = [&]() {
        for (const BrushTest::Draw& d : env.draw())
            if (d.texture == left->getImage() && !d.vertices.empty()) {
                float u = 1.0f;
                for (const BrushTest::Vertex& v : d.vertices)
                    u = std::min(u, v.u);
                return int(std::lround(u * 3.0f));
            }
        return -1;
    };
    // Idle, hovered and pressed use frames 0, 1 and 2. The pointer has to move onto the button
    // before the press for the middle state to be seen.
    EXPECT_EQ(frameOf(), 0);
    env.moveTo(30, 30);
    EXPECT_EQ(frameOf(), 1);
    env.press(30, 30);
    EXPECT_EQ(frameOf(), 2);
    env.release(30, 30);

    auto* vignette = window->createWidget<ImageWidget>();
    // A picture that loads comes first, so the null below shows that a failed load also drops the
    // earlier image.
    vignette->setImage("core/textures/vignette.png");
    ASSERT_NE(vignette->getImage(), nullptr);
    EXPECT_EQ(vignette->getImage()->getWidth(), 256);
    vignette->setImage("no/such/picture.png"); // a failed load shows no image
    EXPECT_EQ(vignette->getImage(), nullptr);
    vignette->setImage("");
    EXPECT_EQ(vignette->getImage(), nullptr);
}

TEST_F(GuiDrawing, ProgressOverOneDrawsFullAndPopupsOpenUpwardsAtTheBottom)
{
    RefPointer<Window> window = env.window(0, 400, 400, 200, false);
    auto* bar = window->createWidget<ProgressWidget>();
    bar->setBorderVisible(false);
    bar->setPosition(0, 0);
    bar->setSize(100, 10);
    const Color fill(0.2f, 0.8f, 0.4f, 1.0f);
    bar->setProgressColor(fill);
    // A value of 1.5 must fill the bar's 100 pixels and no more.
    bar->setValue(45.0f / 30.0f);
    // Draws again on each call and measures from the leftmost to the rightmost pixel of the first
    // draw in the fill colour, or gives 0 if there is none.
    auto widthOf = [&]() {
        for (const BrushTest::Draw* d : drawsWith(env.draw(), fill)) {
            float left = 1e9f, right = -1e9f;
            for (const Vector2& p : pixelsOf(*d)) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
            }
            return right - left;
        }
        return 0.0f;
    };
    EXPECT_NEAR(widthOf(), 100.0f, 1e-3f);
    bar->setValue(0.25f);
    EXPECT_NEAR(widthOf(), 25.0f, 1e-3f);

    auto* select = window->createWidget<SelectWidget>();
    select->setPosition(10, 170);
    select->setSize(100, 20);
    for (int i = 0; i < 12; ++i)
        select->addEntry("Entry " + std::to_string(i), "e" + std::to_string(i), Variant(i));
    // The window starts at y = 400, so the select covers 570 to 590 on the display.
    env.click(50, 580);
    ASSERT_TRUE(select->isOpen());
    const Rectangle popup = select->getPopupRectangle();
    EXPECT_EQ(popup.bottom, select->getScreenRectangle().top); // no room below the box
    const float row = float(env.theme()->getFont("")->getMaxGlyphHeight()) + 4.0f;
    // Twelve entries exceed the limit of ten rows. With glyphs 16 high a row is 20, and the popup
    // is 202 high including 2 extra pixels.
    EXPECT_NEAR(popup.getHeight(), 10 * row + 2.0f, 1e-3f); // at most 10 rows
    env.moveTo(50, popup.top + 5);
    // One step moves the list by one row, so the top row now shows entry 1 and the click there
    // selects it.
    env.wheel(-120); // more rows scroll with the wheel
    env.click(50, popup.top + 5);
    EXPECT_EQ(select->getSelectedIndex(), 1);
}

TEST_F(GuiDrawing, ScrollBarThumbDragsAndTrackPagesAndEntryPressPlacesTheCaret)
{
    RefPointer<Window> window = env.window(0, 0, 300, 300, false);
    auto* page = window->createWidget<ScrollingContainerWidget>();
    page->setBorderVisible(false);
    page->setSize(250, 200);
    auto* tall = page->createWidget<RectangleWidget>();
    tall->setSize(10, 595); // content bottom 600: a range of 400
    page->updateScrollRange();
    ASSERT_FLOAT_EQ(page->getScrollRange(), 400.0f);
    // The bar is the right 12 pixels; the thumb is 200 * 200 / 600 high at the top.
    env.press(245, 190); // the track below the thumb: one client height down
    env.release(245, 190);
    EXPECT_FLOAT_EQ(page->getScrollOffset(), 200.0f);
    // The thumb can travel 200 - 66.7 = 133.3. At an offset of 200 out of 400 its top is at 66.7,
    // and dragging it a quarter of the travel adds 100, which gives 300.
    const float thumbTravel = 200.0f - 200.0f * 200.0f / 600.0f;
    const float thumbTop = thumbTravel * 200.0f / 400.0f;
    env.press(245, thumbTop + 5);
    env.moveTo(245, thumbTop + 5 + thumbTravel / 4);
    env.release(245, thumbTop + 5 + thumbTravel / 4);
    EXPECT_NEAR(page->getScrollOffset(), 300.0f, 1e-2f);

    auto* entry = window->createWidget<TextEntryWidget>();
    entry->setPosition(0, 250);
    entry->setSize(200, 20);
    entry->setText("abcdef");
    ZylGraphics::Font* font = env.theme()->getFont("");
    // The text starts 3 pixels inside the client area. A click one pixel past the width of "abc"
    // is closest to the gap after the c, so the caret becomes 3 and the typed letter goes in
    // there.
    const float afterThree = entry->getClientRectangle().left + 3.0f + font->getTextWidth("abc");
    env.click(afterThree + 1.0f, 260);
    EXPECT_EQ(entry->getCaret(), 3);
    env.type("X");
    EXPECT_EQ(entry->getText(), "abcXdef");
}
