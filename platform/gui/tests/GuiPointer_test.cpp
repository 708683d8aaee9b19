/*
 * Checks how pointer input is routed: which widget a press hits, how capture carries the release,
 * and which callbacks follow in which order. Tests place windows at known coordinates, send
 * presses, moves and releases through the environment, and compare the names the recorder logged.
 * A press captures the widget under it, and the capture ends with the release or when the widget
 * is hidden, detached or the program loses focus. The later tests cover widget factories, windows
 * that let the pointer pass, title dragging and the close box.
 */
#include <gtest/gtest.h>

#include "support/GuiTestSupport.h"
#include "ZylEngine/Exception.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

class GuiPointer : public ::testing::Test {
protected:
    GuiEnvironment env;
    Recorder rec;
};

// A bordered window at (100, 100), 300 x 200, with a button at (10, 10), 80 x 25: its client area
// starts 5 pixels in and below a title bar only when there is a title, so the button covers
// display (115..195, 115..140).
struct ButtonFixture {
    // Builds the window and button and watches four callbacks in one recorder, so a test can
    // compare the whole sequence at once. The references are used only while constructing.
    explicit ButtonFixture(GuiEnvironment& env, Recorder& rec)
    {
        window = env.window(100, 100, 300, 200);
        button = window->createWidget<ButtonWidget>();
        button->setPosition(10, 10);
        button->setSize(80, 25);
        for (const char* name : {"pushed", "released", "Default", "onMouseReleased"})
            rec.watch(button, name);
    }
    RefPointer<Window> window;
    // Owned by the window's widget tree. A test that detaches the button must first take a
    // reference of its own, or the pointer dangles.
    ButtonWidget* button;
};

} // namespace

TEST_F(GuiPointer, ClickRaisesPushedReleasedDefaultInOrder)
{
    ButtonFixture f(env, rec);
    env.click(120, 120);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"pushed", "released", "Default", "onMouseReleased"}));
    // The last record is onMouseReleased, the final name in the list above. It carries the mouse
    // button and a position: 100 + 5 + 10 + 1 = 116, and 120 - 116 = 4 on both axes.
    const ValueList& released = rec.log.back().values;
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].getInteger(), 0);
    EXPECT_EQ(released[1].getVector2(), Vector2(4, 4)); // relative to the client area inside the 1-pixel border
}

TEST_F(GuiPointer, ReleaseElsewhereEndsCaptureWithoutClick)
{
    ButtonFixture f(env, rec);
    env.press(120, 120);
    EXPECT_EQ(env.gui().getCaptureWidget(), f.button);
    // The captured button still hears of a release far outside it, so "pushed" is paired with
    // "released", but neither Default nor onMouseReleased follows.
    env.moveTo(400, 400);
    env.release(400, 400);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"pushed", "released"}));
    EXPECT_EQ(env.gui().getCaptureWidget(), nullptr);
}

TEST_F(GuiPointer, HidingTheWindowDuringPressReleasesOnce)
{
    ButtonFixture f(env, rec);
    env.press(120, 120);
    // Hiding ends the press and raises "released" at once. The real release that follows finds no
    // capture and must not raise a second one.
    f.window->hide(false);
    env.release(120, 120);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"pushed", "released"}));
}

TEST_F(GuiPointer, DetachingDuringPressReleasesAndLostFocusEndsCapture)
{
    ButtonFixture f(env, rec);
    // Detaching drops the tree's reference, so this one keeps the button alive until it is
    // attached again.
    RefPointer<Widget> keep(f.button);
    env.press(120, 120);
    f.window->getRoot()->detach(f.button);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"pushed", "released"}));
    // The recorder still hears the button after this, so callbacks stay with a widget while it is
    // out of the tree.
    f.window->getRoot()->attach(f.button);
    rec.clear();
    env.press(120, 120);
    ZylEngine::Tools::ValueMap none;
    env.core().getService("MessageService");
    // Losing the program's focus in mid-press counts as the release. The cast to a reference
    // throws if the service has another type, so a wrong setup cannot pass silently.
    dynamic_cast<ZylEngine::Services::MessageService&>(*env.core().getService("MessageService"))
        .broadcastMessage("Window.OnLostFocus", none);
    env.release(120, 120);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"pushed", "released"}));
}

TEST_F(GuiPointer, DisabledButtonRaisesNothingAndCoversWhatIsBeneath)
{
    ButtonFixture f(env, rec);
    // Created after the button, the label would lie on top of it. Both fill the same rectangle, so
    // the click tests which of them is hit.
    auto* label = f.window->createWidget<TextWidget>();
    label->setPosition(10, 10);
    label->setSize(80, 25);
    rec.watch(label, "onMouseReleased");
    f.window->getRoot()->attach(f.button); // the button on top again
    f.button->setEnabled(false);
    // A disabled widget is still hit and swallows the click, so the label beneath raises nothing
    // either.
    env.click(120, 120);
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(GuiPointer, RightButtonMakesNoClickButReachesCustomHooks)
{
    // Overrides the widget's own mouse hooks, which receive every mouse button, while the named
    // callbacks above come from button 0 alone.
    struct Custom : Widget {
        using Widget::Widget;
        std::vector<std::string> seen;
        void onMousePressed(MouseButtonID b, const Vector2& p) override { seen.push_back("press" + std::to_string(b)); }
        void onMouseReleased(MouseButtonID b, const Vector2& p) override
        {
            seen.push_back("release" + std::to_string(b));
        }
        void onMouseMotion(const Vector2& m, const Vector2& p) override { seen.push_back("motion"); }
    };
    ButtonFixture f(env, rec);
    env.click(120, 120);
    rec.clear();
    env.press(120, 120, 1);
    env.release(120, 120, 1);
    EXPECT_TRUE(rec.log.empty());

    auto* custom = new Custom(&env.gui());
    f.window->getRoot()->attach(custom);
    custom->setPosition(100, 50);
    custom->setSize(50, 50);
    // The widget covers display (205..255, 155..205), so this press first moves the pointer onto
    // it, which explains the leading "motion". The presses and releases at (500, 500) do not move
    // the pointer and add no motion.
    env.press(210, 160, 2);
    env.moveTo(500, 500); // captured: motion arrives outside too
    env.press(500, 500, 0); // a second button goes to the same widget
    env.release(500, 500, 0);
    // Releasing button 0 did not end the capture while button 2 was held, so this last release
    // still arrives outside the widget.
    env.release(500, 500, 2);
    EXPECT_EQ(custom->seen,
              (std::vector<std::string>{"motion", "press2", "motion", "press0", "release0", "release2"}));
}

TEST_F(GuiPointer, UnknownWidgetClassThrowsAndFactoriesCanBeReplaced)
{
    try {
        env.gui().createWidget("NoSuchWidget");
        FAIL() << "no exception";
    } catch (const ZylEngine::Exception& e) {
        // The full message is compared, so rewording it in the library breaks this test.
        EXPECT_EQ(e.getMessage(), "No widget factory is registered for class NoSuchWidget.");
    }
    EXPECT_THROW(env.service().getGui("Other"), ZylEngine::Exception);

    const std::vector<std::string> names = {"ButtonWidget", "TextWidget", "TextEntryWidget", "TextLinesWidget",
                                            "ImageWidget", "RectangleWidget", "ProgressWidget", "ScrollWidget",
                                            "SelectWidget", "ImageListWidget", "HorizontalListWidget",
                                            "CheckListWidget", "ColorSelectWidget", "ColorPaletteWidget",
                                            "ContainerWidget", "ScrollingContainerWidget"};
    for (const std::string& name : names) {
        // A widget made by the manager has no parent and belongs to the caller. The RefPointer
        // frees it at the end of each pass.
        RefPointer<Widget> widget(env.gui().createWidget(name));
        EXPECT_EQ(widget->getClassName(), name);
        EXPECT_EQ(widget->getParent(), nullptr);
    }
    EXPECT_STREQ(TextWidget::getClassNameStatic(), "TextWidget");

    struct Mine : Widget {
        using Widget::Widget;
        std::string getClassName() const override { return "Game.Mine"; }
    };
    // Adds a class under a new name. The factory returns a raw new object, and the caller takes
    // the reference.
    env.service().addWidgetFactory("Game.Mine", [](GuiManager* m) -> Widget* { return new Mine(m); });
    RefPointer<Widget> mine(env.gui().createWidget("Game.Mine"));
    EXPECT_EQ(mine->getClassName(), "Game.Mine");
}

TEST_F(GuiPointer, BorderlessWindowsLetThePointerThrough)
{
    RefPointer<Window> below = env.window(0, 0, 400, 400);
    auto* button = below->createWidget<ButtonWidget>();
    button->setPosition(50, 50);
    button->setSize(100, 100);
    rec.watch(button, "Default");
    // Layer 3 puts this window over the first, and its only widget covers (200..250, 200..220). A
    // click at (100, 100) misses that and falls through to the button below.
    RefPointer<Window> above = env.window(0, 0, 400, 400, false);
    above->setOrderLayer(3);
    auto* label = above->createWidget<TextWidget>();
    label->setPosition(200, 200);
    label->setSize(50, 20);
    env.click(100, 100); // over the borderless window's empty area
    EXPECT_EQ(rec.count("Default"), 1u);

    // A disabled window (the vignette) is never hit.
    RefPointer<Window> vignette = env.window(0, 0, 800, 600);
    vignette->setOrderLayer(4);
    // Disabling works differently for windows and widgets: a disabled window lets the click
    // through to what lies below, a disabled widget keeps it.
    vignette->setEnabled(false);
    env.click(100, 100);
    EXPECT_EQ(rec.count("Default"), 2u);
}

TEST_F(GuiPointer, HoverEnterLeaveAndTitleDrag)
{
    RefPointer<Window> window = env.window(100, 100, 300, 200);
    window->setText("Title");
    auto* link = window->createWidget<TextWidget>();
    link->setPosition(10, 10);
    link->setSize(60, 15);
    rec.watch(link, "onMouseEnter");
    rec.watch(link, "onMouseLeave");
    const Rectangle r = link->getClientRectangle();
    EXPECT_EQ(r.top, 100 + 5 + 25 + 5 + 10); // frame, title bar, frame
    // Two moves inside the label raise a single enter, and the move to (10, 10) raises the leave.
    env.moveTo(r.left + 5, r.top + 5);
    env.moveTo(r.left + 6, r.top + 5);
    env.moveTo(10, 10);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"onMouseEnter", "onMouseLeave"}));

    // The title bar spans 105 to 130 in y. Dragging by (20, 20) moves the window to (120, 120),
    // and the next press at y = 130 is in the bar's new span of 125 to 150.
    env.press(150, 110); // in the title bar
    env.moveTo(170, 130);
    env.release(170, 130);
    EXPECT_EQ(window->getPosition(), Vector2(120, 120));
    window->setMovable(false);
    env.press(170, 130);
    env.release(200, 200);
    EXPECT_EQ(window->getPosition(), Vector2(120, 120));
}

TEST_F(GuiPointer, TheCloseBoxHidesACloseableTitledWindow)
{
    // A 200-wide titled window at (100, 100): its close box covers local (173..192, 8..27) at the
    // right end of the title bar. A decorator that says nothing about its close button keeps it.
    RefPointer<Window> behind = env.window(0, 0, 50, 50);
    RefPointer<Window> window = env.window(100, 100, 200, 120);
    struct Case {
        Vector2 local;
        bool closeable;
        bool titled;
        bool decorated;
        bool hides;
    };
    // The rows try the middle of the box, two opposite corners to show that its edges belong to
    // it, then a decorated window. The last three miss by half a pixel, turn closing off, or
    // remove the title, and the window must stay.
    for (const Case& c : {Case{Vector2(182, 17), true, true, false, true},
                          Case{Vector2(173, 8), true, true, false, true},
                          Case{Vector2(192, 27), true, true, false, true},
                          Case{Vector2(182, 17), true, true, true, true},
                          Case{Vector2(172.5f, 17), true, true, false, false},
                          Case{Vector2(182, 17), false, true, false, false},
                          Case{Vector2(182, 17), true, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.local.x << ", " << c.local.y << (c.closeable ? "" : " not closeable")
                                        << (c.titled ? "" : " untitled") << (c.decorated ? " decorated" : ""));
        window->setCloseable(c.closeable);
        window->setText(c.titled ? "Title" : "");
        window->setDecorator(c.decorated ? new WindowDecorator() : nullptr);
        // Keeps a press in the title bar from starting a drag, so the box stays at the same
        // display position for each row.
        window->setMovable(false);
        // Rows that close the window leave it hidden, so each pass shows it again before pressing.
        window->show(false, true);
        env.press(100 + c.local.x, 100 + c.local.y);
        env.release(100 + c.local.x, 100 + c.local.y);
        EXPECT_EQ(window->getVisible(), !c.hides);
        EXPECT_EQ(env.gui().getActiveWindow(), c.hides ? behind.get() : window.get());
    }
}
