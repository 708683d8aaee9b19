/*
 * Drives windows and widgets with simulated pointer, wheel and frame steps, then checks what the
 * manager reports and what the recorded draws contain. Each test builds its own widgets in a fresh
 * environment: input calls change the pointer, env.frame passes time, and env.draw collects the
 * batches that drawsTouching filters by area. The order of these calls matters, because a tooltip
 * appears only after frames have passed enough time and a decoration is painted during a draw.
 * Tooltips, nested wheel scrolling, overfull tab strips and window decorators are covered.
 */
#include <gtest/gtest.h>

#include "support/GuiTestSupport.h"
#include "ZylGraphics/Brush/Brush.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

class GuiOverlays : public ::testing::Test {
protected:
    GuiEnvironment env;
    Recorder rec;
};

} // namespace

TEST_F(GuiOverlays, TooltipAppearsAfterRestingAndHidesOnPressOrLeave)
{
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    auto* stat = window->createWidget<TextWidget>();
    stat->setText("Strength");
    stat->setPosition(10, 10);
    stat->setSize(80, 15);
    RefPointer<ContainerWidget> tip(static_cast<ContainerWidget*>(env.gui().createWidget("ContainerWidget")));
    tip->setBorderVisible(false);
    tip->setSize(120, 40);
    auto* text = tip->createWidget<TextWidget>();
    text->setText("Lifts things");
    text->setSize(120, 20);
    // The test keeps its own reference to the tip, so its rectangle can be read after each draw.
    stat->setTooltip(tip.get());

    env.moveTo(20, 15);
    // Resting time adds up over frames: 0.3 s is too short, 0.3 + 0.25 = 0.55 s is enough.
    env.frame(0.3f);
    EXPECT_EQ(env.gui().getTooltipShown(), nullptr);
    env.frame(0.25f);
    ASSERT_EQ(env.gui().getTooltipShown(), stat);
    env.draw();
    // The 120 x 40 tip starts at 20 + 16, 15 + 16 and so ends at 156, 71. The rectangle is kept
    // because the same area must be empty once the tooltip has gone.
    const Rectangle at = tip->getScreenRectangle();
    EXPECT_EQ(at, Rectangle(36, 31, 156, 71)); // pointer + (16, 16)
    const Color panel = env.theme()->getColor("Tooltip", Color(), nullptr);
    bool drawn = false;
    // One vertex with the panel's red and alpha is enough, since batches touching this area may
    // also hold other things such as the text.
    for (const BrushTest::Draw* d : env.drawsTouching(at))
        for (const BrushTest::Vertex& v : d->vertices)
            drawn = drawn || (v.r == panel.r && v.a == panel.a);
    EXPECT_TRUE(drawn);

    env.press(20, 15);
    EXPECT_EQ(env.gui().getTooltipShown(), nullptr);
    env.release(20, 15);
    // The pointer has not moved since the press, yet another full rest brings the tooltip back.
    env.frame(0.6f);
    EXPECT_EQ(env.gui().getTooltipShown(), stat);
    env.moveTo(300, 200);
    env.frame(0.01f);
    EXPECT_EQ(env.gui().getTooltipShown(), nullptr);

    // The pointer leaves the program's window from over the label: the tooltip goes at the next
    // frame, nothing is drawn where it was, and it does not come back while the pointer is away.
    env.moveTo(20, 15);
    env.frame(0.6f);
    ASSERT_EQ(env.gui().getTooltipShown(), stat);
    env.pointer.known = false;
    env.frame(0.01f);
    EXPECT_EQ(env.gui().getTooltipShown(), nullptr);
    EXPECT_EQ(env.gui().getHoverWidget(), nullptr);
    env.draw();
    EXPECT_TRUE(env.drawsTouching(at).empty());
    env.frame(0.6f);
    EXPECT_EQ(env.gui().getTooltipShown(), nullptr);
    env.pointer.known = true;

    // Near the display's edge it is moved inside.
    stat->setPosition(750, 570);
    env.moveTo(760, 580);
    env.frame(0.6f);
    env.draw();
    EXPECT_LE(tip->getScreenRectangle().right, 800.0f);
    EXPECT_LE(tip->getScreenRectangle().bottom, 600.0f);
}

TEST_F(GuiOverlays, WheelScrollsListsAndTextLinesThenBubbles)
{
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    auto* page = window->createWidget<ScrollingContainerWidget>();
    page->setBorderVisible(false);
    page->setSize(400, 300);
    auto* lines = page->createWidget<TextLinesWidget>();
    lines->setSize(200, 60);
    for (int i = 0; i < 20; ++i)
        lines->addTextLine("Line " + std::to_string(i), Color(), "", 3);
    std::list<RefPointer<TextLinesWidget::TextLine>> more = {new TextLinesWidget::TextLine("x", Color(1, 0, 0, 1), "Italics")};
    lines->addTextLines(more);
    EXPECT_EQ(lines->getLineCount(), 21u);
    auto* filler = page->createWidget<RectangleWidget>();
    filler->setPosition(0, 600);
    filler->setSize(10, 10);
    // The filler ends at 600 + 10 = 610, well past the page's height of 300. The range is
    // recomputed after the children are placed, so the page has room to scroll.
    page->updateScrollRange();

    env.moveTo(50, 30);
    env.wheel(-120); // the text lines scroll themselves; the page stays
    EXPECT_EQ(page->getScrollOffset(), 0.0f);
    env.moveTo(300, 30);
    env.wheel(-120); // the page's empty area
    EXPECT_EQ(page->getScrollOffset(), 40.0f);

    auto* tabs = window->createWidget<HorizontalListWidget>();
    tabs->setPosition(0, 280);
    tabs->setSize(100, 20);
    for (int i = 0; i < 6; ++i)
        tabs->addEntry(new HorizontalListEntry("Tab number " + std::to_string(i), "", Variant(i), i == 0));
    // Six captions need more than the 100 pixels available, so the entries run past the right edge
    // instead of being squeezed.
    const std::vector<Rectangle> rects = tabs->layoutEntries();
    EXPECT_GT(rects.back().right, 100.0f); // natural widths once they no longer fit
    // Selecting the last entry scrolls just far enough to put its right edge on the client area's
    // right edge, hence content right minus client width.
    tabs->setSelected(5, false, true);
    EXPECT_NEAR(tabs->getScrollOffset(), rects.back().right - tabs->getClientRectangle().getWidth(), 1e-3f);
    env.draw();
}

TEST_F(GuiOverlays, DecoratorHooksAndOffscreenDecoration)
{
    // Logs each hook by name as it arrives, so one comparison checks both which hooks ran and in
    // what order. The brush's target is kept to show later where the drawing went.
    struct Decorator : WindowDecorator {
        std::vector<std::string> calls;
        bool getOverrideWindowTitle() override { return true; }
        void onWindowResized(Window&) override { calls.push_back("resized"); }
        void onWindowMoveStarted(Window&) override { calls.push_back("moveStarted"); }
        void onWindowMoveEnded(Window&) override { calls.push_back("moveEnded"); }
        void onWindowTextChanged(Window&) override { calls.push_back("text"); }
        void onTick(Window&, float) override { calls.push_back("tick"); }
        bool getPointInTitle(Window&, const Vector2& p) override { return p.y < 20.0f; }
        void onDrawWindow(Window& w, ZylGraphics::Brush& brush) override
        {
            calls.push_back("draw");
            target = brush.getTarget();
            brush.setTexture(nullptr);
            // The rectangle starts at (0, 0) although the window stands at (100, 100): a decorator
            // draws in the window's own coordinates.
            brush.drawColorRectangle(Rectangle(0, 0, w.getSize().x, w.getSize().y), Color(1, 0, 0, 1),
                                     Color(1, 0, 0, 1), Color(1, 0, 0, 1), Color(1, 0, 0, 1));
        }
        ZylGraphics::Texture* target = nullptr;
    };
    RefPointer<Window> window = env.window(100, 100, 200, 150);
    RefPointer<Decorator> decorator(new Decorator());
    window->setDecorator(decorator.get());
    window->setText("Decorated");
    window->setSize(220, 160);
    env.frame();
    env.draw();
    // The first "resized" comes before the text change, from attaching the decorator, so a
    // decorator learns the size without waiting for a setSize. The frame gives the tick.
    EXPECT_EQ(decorator->calls,
              (std::vector<std::string>{"resized", "text", "resized", "tick", "draw"}));
    ASSERT_NE(decorator->target, nullptr);
    EXPECT_EQ(decorator->target, window->_getDecorationTexture());
    // The composite draws the decoration texture over the window's rectangle.
    bool composited = false;
    for (const BrushTest::Draw* d : env.drawsTouching(window->getRectangle()))
        composited = composited || d->texture == window->_getDecorationTexture();
    EXPECT_TRUE(composited);
    decorator->calls.clear();
    env.draw(); // not dirty: no redraw of the decoration
    EXPECT_TRUE(decorator->calls.empty());
    // Five pixels below the window's top, this press is inside the decorator's 20-pixel title
    // band. Dragging by (10, 10) takes the window from 100 to 110 on both axes, with no resize or
    // redraw call.
    env.press(150, 105);
    env.moveTo(160, 115);
    env.release(160, 115);
    EXPECT_EQ(decorator->calls, (std::vector<std::string>{"moveStarted", "moveEnded"}));
    EXPECT_EQ(window->getPosition(), Vector2(110, 110));
    window->setDecorator(nullptr);
    env.draw();
}
