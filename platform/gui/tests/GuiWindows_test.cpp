/*
 * Checks how the manager orders, activates, holds and destroys windows, and that callbacks may
 * change the widget tree while an event is being delivered. Windows and widgets are reference
 * counted: a plain window lives as long as someone holds it, while a question window is held by
 * the manager until answered. Tests send input, look at the recorder's log, and often run a frame
 * and a draw afterwards to prove that nothing stale is left. The window order runs from back to
 * front, with the layer deciding before recency and a modal window placed above ordinary layers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/GuiTestSupport.h"
#include "ZylEngine/Services/MessageService.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

class GuiWindows : public ::testing::Test {
protected:
    GuiEnvironment env;
    Recorder rec;
};

// Looks through the direct children of the window's root and returns the first button with exactly
// this caption, or null if there is none. The pointer is borrowed from the tree and goes bad when
// the window does.
ButtonWidget* findButton(Window* window, const std::string& caption)
{
    for (const auto& child : window->getRoot()->getChildren())
        if (auto* button = dynamic_cast<ButtonWidget*>(child.get()); button && button->getText() == caption)
            return button;
    return nullptr;
}

// Worked out in display coordinates at the moment of the call, so ask again after a window moves
// and before it is destroyed.
Vector2 centreOf(Widget* widget) { return widget->getScreenRectangle().getCenter(); }

} // namespace

TEST_F(GuiWindows, ModalWindowTakesAllInputAndQuestionsStackAbove)
{
    RefPointer<Window> logo = env.window(100, 100, 400, 300);
    logo->setOrderLayer(3);
    auto* link = logo->createWidget<TextWidget>();
    link->setPosition(10, 10);
    link->setSize(60, 15);
    rec.watch(link, "onMouseEnter");
    rec.watch(link, "onMouseLeave");
    auto* below = logo->createWidget<ButtonWidget>();
    below->setPosition(150, 100);
    below->setSize(80, 25);
    rec.watch(below, "pushed");
    auto* outside = logo->createWidget<ButtonWidget>();
    outside->setPosition(320, 250);
    outside->setSize(60, 25);
    rec.watch(outside, "pushed");

    env.moveTo(120, 120);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"onMouseEnter"}));

    RefPointer<Window> about = env.window(100, 100, 300, 200);
    about->setModal(true);
    auto* ok = about->createWidget<ButtonWidget>();
    // Display (250..330, 200..225), overlapping the button beneath at (255..335, 205..230). A
    // click on its centre would reach that button if the modal window did not cover it.
    ok->setPosition(145, 95);
    ok->setSize(80, 25);
    rec.watch(ok, "Default");
    // The pointer has not moved. The frame looks again at what lies under it and raises the leave
    // for the link now covered.
    env.frame();
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"onMouseEnter", "onMouseLeave"}));
    EXPECT_EQ(env.gui().getWindowOrder().back(), about.get()); // above the layer-3 window

    rec.clear();
    env.click(centreOf(ok).x, centreOf(ok).y);
    // This button's centre is at (455, 367.5), outside the modal window's (100..400, 100..300).
    // Only the modal rule keeps the click from it.
    env.click(centreOf(outside).x, centreOf(outside).y); // the inert window takes nothing
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"Default"}));

    // The frame-rate window (layer 4) stays on top of modal windows.
    RefPointer<Window> fps = env.window(0, 0, 50, 20, false);
    fps->setOrderLayer(4);
    EXPECT_EQ(env.gui().getWindowOrder().back(), fps.get());

    rec.clear();
    Window* question = env.gui().createQuestionWindow("T", "one\r\n\r\ntwo", "Yes,No", nullptr, Vector2(300, 100), nullptr);
    RefPointer<Window> held; // only to look at it; the manager holds it until answered
    // Stores the caption that arrives as the callback's first value, which tells the answers
    // apart.
    struct Answer : GuiCallback {
        std::vector<std::string> captions;
        void call(GuiElement*, const ValueList& values) override { captions.push_back(values[0].getString()); }
    };
    RefPointer<Answer> answer(new Answer());
    // A question can be destroyed without being shown or answered. The pointer is dead after this,
    // so it is assigned again on the next line.
    env.gui().destroyWindow(question);
    question = env.gui().createQuestionWindow("T", "one\r\n\r\ntwo", "Yes,No", answer.get(), Vector2(300, 100), nullptr);
    EXPECT_FALSE(question->getVisible());
    // A new question is hidden, so the caller decides when it appears.
    question->show(false, true);
    ASSERT_TRUE(env.gui().holdsWindow(question));
    EXPECT_EQ(env.gui().getWindowOrder().back(), fps.get());
    const std::vector<Window*> order = env.gui().getWindowOrder();
    // Second from the back of the list: above the modal About window, yet below layer 4.
    EXPECT_EQ(order[order.size() - 2], question);
    const float line = float(env.theme()->getFont("")->getMaxGlyphHeight());
    // Each "\r\n" counts as one line break, so the text has three lines with an empty one in the
    // middle. The 25 leaves room for the button row.
    EXPECT_GE(question->getClientRectangle().getHeight(), 3 * line + 25.0f);
    EXPECT_EQ(question->getPosition().x, (800 - question->getSize().x) / 2);
    ButtonWidget* yes = findButton(question, "Yes");
    ButtonWidget* no = findButton(question, "No");
    ASSERT_TRUE(yes && no);
    EXPECT_LT(yes->getPosition().x, no->getPosition().x);
    // The buttons are 80 wide and set from the right, with the last one ending 5 pixels before the
    // client area's edge.
    EXPECT_EQ(no->getPosition().x + 80.0f, question->getClientRectangle().getWidth() - 5.0f);

    // Copied while the window exists, because answering it releases the manager's reference.
    const Rectangle area = question->getRectangle();
    env.click(centreOf(ok).x, centreOf(ok).y); // the question is modal above the About window
    EXPECT_EQ(rec.count("Default"), 0u);
    env.click(centreOf(yes).x, centreOf(yes).y);
    EXPECT_EQ(answer->captions, (std::vector<std::string>{"Yes"}));
    // The question may be gone by now, so only its address is compared.
    EXPECT_FALSE(env.gui().holdsWindow(question));
    // Both hidden, so any batch found in the area afterwards would be left over from the question.
    about->hide(false);
    logo->hide(false);
    env.frame();
    env.draw();
    EXPECT_TRUE(env.drawsTouching(area).empty());
}

TEST_F(GuiWindows, CallbacksMayRebuildTheirOwnContainer)
{
    RefPointer<Window> window = env.window(0, 0, 400, 400, false);
    auto* container = window->createWidget<ContainerWidget>();
    container->setSize(400, 400);
    container->setBorderVisible(false);
    auto* old = container->createWidget<ButtonWidget>();
    old->setSize(100, 30);
    int oldCalls = 0;
    // The button removes itself from the tree inside its own Default callback. Delivery has to
    // outlive that, because onMouseReleased is still to come for the same click.
    rec.watch(old, "Default", [&](GuiElement*, const ValueList&) {
        ++oldCalls;
        container->clearChildren();
        for (int i = 0; i < 3; ++i) {
            auto* fresh = container->createWidget<ButtonWidget>();
            fresh->setPosition(0, float(i) * 40);
            fresh->setSize(100, 30);
            rec.watch(fresh, "Default");
        }
    });
    rec.watch(old, "onMouseReleased");
    env.click(50, 15);
    EXPECT_EQ(oldCalls, 1);
    EXPECT_EQ(container->getChildren().size(), 3u);
    rec.clear();
    // The first new button has the old one's place, y 0 to 30. One log entry and an unchanged
    // oldCalls show that only the new button was hit.
    env.click(50, 15);
    EXPECT_EQ(oldCalls, 1);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].element, container->getChildren()[0].get());
}

TEST_F(GuiWindows, CallbacksMayDestroyTheirWindowAndOpenOthers)
{
    RefPointer<Window> window = env.window(0, 0, 400, 400);
    auto* button = window->createWidget<ButtonWidget>();
    button->setSize(100, 30);
    RefPointer<Window> opened;
    // Hiding during "released" does not cancel the click: Default still follows, as the expected
    // names show.
    rec.watch(button, "released", [&](GuiElement*, const ValueList&) { window->hide(false); });
    rec.watch(button, "Default", [&](GuiElement*, const ValueList&) {
        env.gui().destroyWindow(window.get());
        // With this the window and its button lose their last owner while the button's callback is
        // running, so the dispatcher must keep what it still needs.
        window = nullptr; // the last holder lets go inside the dispatch
        opened = env.gui().createWindow(true);
        opened->show(false, true);
    });
    env.click(50, 15);
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"released", "Default"}));
    EXPECT_EQ(env.gui().getWindowCount(), 1u);
    // Nothing is compared here. The frame and the draw only have to cope with a window that
    // vanished in mid-click.
    env.frame();
    env.draw();
}

TEST_F(GuiWindows, ReleasedAndDestroyedWindowsAreNeverDrawnOrHit)
{
    RefPointer<Window> window = env.window(100, 100, 200, 100);
    const Rectangle area = window->getRectangle();
    env.draw();
    EXPECT_FALSE(env.drawsTouching(area).empty());
    const size_t before = env.gui().getWindowCount();
    // Dropping the last reference removes the window from the manager at once. The area was copied
    // beforehand, since the window can no longer be asked.
    window = nullptr;
    EXPECT_EQ(env.gui().getWindowCount(), before - 1);
    env.frame();
    env.draw();
    EXPECT_TRUE(env.drawsTouching(area).empty());

    RefPointer<Window> gone = env.window(100, 100, 200, 100);
    auto* button = gone->createWidget<ButtonWidget>();
    button->setSize(50, 20);
    rec.watch(button, "pushed");
    // Destroyed while the test still holds it, so the object exists but the manager no longer
    // knows it. A second call and a null pointer change nothing.
    env.gui().destroyWindow(gone.get());
    env.gui().destroyWindow(gone.get());
    env.gui().destroyWindow(nullptr);
    // This is the recorder's address and not a window, so destroyWindow must find it absent from
    // its list without reading through it.
    Window* unknown = reinterpret_cast<Window*>(&rec);
    env.gui().destroyWindow(unknown);
    gone->show(false, true); // accepted, without effect
    // The button covers (105..155, 105..125), so this click would press it if the window still
    // took part.
    env.click(110, 110);
    env.draw();
    EXPECT_TRUE(env.drawsTouching(area).empty());
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(GuiWindows, DetachedWidgetsHeldElsewhereSurviveAndReattach)
{
    RefPointer<Window> window = env.window(0, 0, 400, 400, false);
    std::vector<RefPointer<Widget>> registry;
    for (int i = 0; i < 3; ++i) {
        // The registry's reference keeps each button alive when it leaves the tree. The text
        // widget made below has no holder but the tree.
        registry.emplace_back(env.gui().createWidget("ButtonWidget"));
        registry.back()->setSize(100, 30);
        registry.back()->setPosition(0, float(i) * 40);
        window->getRoot()->attach(registry.back().get());
    }
    auto* loose = window->createWidget<TextWidget>();
    WeakPointer<Widget> looseWatch(loose);
    rec.watch(registry[1].get(), "Default");
    window->getRoot()->clearChildren();
    EXPECT_TRUE(window->getRoot()->getChildren().empty());
    EXPECT_TRUE(looseWatch.isNull()); // nobody else held it
    env.click(50, 55);
    EXPECT_TRUE(rec.log.empty());
    // Attaching puts the same objects back at their old positions with their callbacks still set.
    // The second button spans y 40 to 70, so a click at 55 hits it.
    for (auto& widget : registry)
        window->getRoot()->attach(widget.get());
    env.click(50, 55);
    EXPECT_EQ(rec.count("Default"), 1u);

    // Attaching elsewhere first detaches; generated children survive clearChildren.
    auto* other = window->createWidget<ContainerWidget>();
    other->attach(registry[0].get());
    EXPECT_EQ(registry[0]->getParent(), other);
    // Two buttons and the new container remain, because the first button moved and was not copied.
    EXPECT_EQ(window->getRoot()->getChildren().size(), 3u);
    // Marks this button to be spared by the next clear, so of the three children only it is left.
    registry[1]->setGenerated(true);
    window->getRoot()->clearChildren();
    EXPECT_EQ(window->getRoot()->getChildren().size(), 1u);
}

TEST_F(GuiWindows, MemberCallbacksHoldTheirObjectWeakly)
{
    // Derives from RefCounted so that RefPointer can own it and the callback can notice when it is
    // gone.
    struct Page : ZylEngine::Base::RefCounted {
        int calls = 0;
        void onClick(GuiElement*, const ValueList&) { ++calls; }
    };
    RefPointer<Window> window = env.window(0, 0, 400, 400, false);
    auto* button = window->createWidget<ButtonWidget>();
    button->setSize(100, 30);
    RefPointer<Page> page(new Page());
    button->setCallback(new MemberGuiCallback<Page>(page.get(), &Page::onClick), "Default");
    env.click(10, 10);
    EXPECT_EQ(page->calls, 1);
    // This is the last reference, because the callback takes none. If it did, the page would live
    // as long as the button.
    page = nullptr;
    env.click(10, 10); // the page is gone: nothing happens
}

TEST_F(GuiWindows, ShowRaisesWithinTheBandAndHideHandsActivationOn)
{
    RefPointer<Window> a = env.window(0, 0, 100, 100);
    RefPointer<Window> b = env.window(50, 50, 100, 100);
    EXPECT_EQ(env.gui().getActiveWindow(), b.get());
    // Raising and activating are separate: a comes to the front while b stays active.
    a->show(false, true); // already visible: only brought to the front
    EXPECT_EQ(env.gui().getWindowOrder().back(), a.get());
    EXPECT_EQ(env.gui().getActiveWindow(), b.get());
    // (60, 60) lies in both windows. The front one, a, takes the press, and being pressed is what
    // activates it.
    env.press(60, 60);
    env.release(60, 60);
    EXPECT_EQ(env.gui().getActiveWindow(), a.get());
    a->hide(false);
    EXPECT_EQ(env.gui().getActiveWindow(), b.get());
    EXPECT_FALSE(a->getVisible());

    RefPointer<Window> vignette = env.window(0, 0, 800, 600, false);
    // The newest window, yet layer 0 sends it to the very back: the layer counts before the order
    // of showing.
    vignette->setOrderLayer(0);
    EXPECT_EQ(env.gui().getWindowOrder().front(), vignette.get());
}

TEST_F(GuiWindows, KeysGoToTheTopModalWindowAndResizeMessagesCentre)
{
    RefPointer<Window> page = env.window(0, 0, 400, 300);
    auto* entry = page->createWidget<TextEntryWidget>();
    entry->setSize(200, 20);
    env.click(50, 15);
    env.type("ab");
    EXPECT_EQ(entry->getText(), "ab");

    RefPointer<Window> dialog = env.window(100, 100, 200, 100);
    dialog->setModal(true);
    env.type("cd"); // the modal window has no focused widget: keys go nowhere
    EXPECT_EQ(entry->getText(), "ab");
    dialog->hide(false);
    // The page kept its focused entry while the dialog was up, so typing goes on without another
    // click.
    env.type("e");
    EXPECT_EQ(entry->getText(), "abe");

    ZylEngine::Tools::ValueMap size;
    size["width"] = Variant(1024);
    size["height"] = Variant(768);
    dynamic_cast<ZylEngine::Services::MessageService&>(*env.core().getService("MessageService"))
        .broadcastMessage("Window.OnResized", size);
    // Centring uses the size from the message: (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
    // It works while the dialog is hidden.
    dialog->centerX();
    dialog->centerY();
    EXPECT_EQ(dialog->getPosition(), Vector2(412, 334));
}

TEST_F(GuiWindows, DisabledWidgetsRaiseNoHoverCallbacks)
{
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    auto* link = window->createWidget<TextWidget>();
    link->setSize(100, 20);
    rec.watch(link, "onMouseEnter");
    rec.watch(link, "onMouseLeave");
    rec.watch(link, "onMouseReleased");
    link->setEnabled(false);
    env.moveTo(10, 10);
    env.click(10, 10);
    // Entering, clicking and leaving are all tried while the link is disabled, so each watched
    // callback had its chance to fire.
    env.moveTo(300, 200);
    EXPECT_TRUE(rec.log.empty());
    link->setEnabled(true);
    env.moveTo(10, 10);
    window->hide(false); // hiding forgets the hover with a leave
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"onMouseEnter", "onMouseLeave"}));
}

TEST_F(GuiWindows, WidgetsRebuildingThemselvesWhileDrawingRaiseNothingDuringTheDraw)
{
    // Like the colour chooser, which lays out and refills its children inside its own drawing.
    struct Rebuilder : ContainerWidget {
        using ContainerWidget::ContainerWidget;
        bool rebuild = false;
        void onDraw(ZylGraphics::Brush& brush) override
        {
            if (!rebuild)
                return;
            // Cleared before the rebuild, so it happens in one draw only and later draws leave the
            // new button alone.
            rebuild = false;
            clearChildren();
            auto* fresh = createWidget<ButtonWidget>();
            fresh->setSize(50, 20);
        }
    };
    RefPointer<Window> window = env.window(0, 0, 400, 300, false);
    auto* chooser = new Rebuilder(&env.gui());
    window->getRoot()->attach(chooser);
    chooser->setSize(200, 200);
    auto* button = chooser->createWidget<ButtonWidget>();
    button->setSize(50, 20);
    RefPointer<Widget> kept(button); // held elsewhere, so it outlives the rebuild
    bool duringDraw = false;
    // Notes whether the manager was drawing at the moment the callback ran. The call is logged as
    // well.
    rec.watch(button, "released", [&](GuiElement*, const ValueList&) { duringDraw = env.gui()._isDrawing(); });
    rec.watch(button, "onMouseLeave");
    env.press(10, 10);
    // Set after the press, so the button that the drawing removes is the one holding the capture.
    chooser->rebuild = true;
    env.draw();
    // Detaching a pressed button normally raises "released" at once. During a draw it waits for
    // the next frame, so callbacks cannot change the tree while it is being drawn.
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(chooser->getChildren().size(), 1u);
    env.frame(); // the lost capture ends here
    EXPECT_EQ(rec.count("released"), 1u);
    EXPECT_FALSE(duringDraw);
    // The capture has already ended, so the real release adds no second callback.
    env.release(10, 10);
    EXPECT_EQ(rec.count("released"), 1u);
}

TEST_F(GuiWindows, AModalWindowClosesAListOpenBelowItAndTheListTakesNoClick)
{
    RefPointer<Window> page = env.window(200, 150, 300, 300);
    auto* select = page->createWidget<SelectWidget>();
    select->setPosition(10, 10);
    select->setSize(200, 20);
    for (int i = 0; i < 4; ++i)
        select->addEntry("Entry " + std::to_string(i), "id" + std::to_string(i), Variant(i));
    rec.watch(select, "Default");
    env.click(centreOf(select).x, centreOf(select).y);
    ASSERT_TRUE(select->isOpen());
    // Measured while the list is open and kept, so the same spot can be clicked again after it
    // closes.
    const Rectangle list = select->getPopupRectangle();
    const Vector2 row(list.left + 10, list.bottom - 5); // the last row, left of the question window

    struct Answer : GuiCallback {
        std::vector<std::string> captions;
        void call(GuiElement*, const ValueList& values) override { captions.push_back(values[0].getString()); }
    };
    RefPointer<Answer> answer(new Answer());
    Window* question = env.gui().createQuestionWindow("Link", "Link this account?", "Yes,No", answer.get(),
                                                      Vector2(300, 100), nullptr);
    question->show(false, true);
    // Confirms the premise of the steps below: if the question covered the row, it would take the
    // click itself and prove nothing about the list.
    ASSERT_FALSE(question->getRectangle().pointInside(row));
    // Showing the modal window closes the list immediately, without a frame or any further input.
    EXPECT_FALSE(select->isOpen());

    // Where the row was: the inert window takes the press, the list neither reopens nor chooses.
    env.moveTo(row.x, row.y);
    env.wheel(-120);
    env.click(row.x, row.y);
    env.tap(ZylInput::KEY_ESCAPE);
    env.frame();
    EXPECT_FALSE(select->isOpen());
    // The list closed without choosing: neither the wheel, the click nor Escape raised Default.
    EXPECT_TRUE(rec.log.empty());

    ButtonWidget* yes = findButton(question, "Yes");
    ASSERT_NE(yes, nullptr);
    env.click(centreOf(yes).x, centreOf(yes).y);
    EXPECT_EQ(answer->captions, (std::vector<std::string>{"Yes"}));

    // With the question answered the list works again.
    env.click(centreOf(select).x, centreOf(select).y);
    ASSERT_TRUE(select->isOpen());
    // The same point now picks the last of the four entries, numbered 3 because counting starts at
    // 0.
    env.click(row.x, row.y);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].values[0].getInteger(), 3);
}

TEST_F(GuiWindows, AHiddenWindowKeepsItsFocusWhateverChangesElsewhere)
{
    struct Change {
        const char* what;
        std::function<void(Window& other, Widget& widget)> apply;
    };
    // Six changes that may make the manager tidy up its focus. Each is applied to a second window,
    // and the last captures this to reach the manager through env.
    const std::vector<Change> changes = {
        {"a widget hidden", [](Window&, Widget& widget) { widget.setVisible(false); }},
        {"a widget disabled", [](Window&, Widget& widget) { widget.setEnabled(false); }},
        {"a widget detached", [](Window& other, Widget& widget) { other.getRoot()->detach(&widget); }},
        {"a page rebuilt", [](Window& other, Widget&) { other.getRoot()->clearChildren(); }},
        {"a window disabled", [](Window& other, Widget&) { other.setEnabled(false); }},
        {"a window destroyed", [this](Window& other, Widget&) { env.gui().destroyWindow(&other); }},
    };
    for (const Change& change : changes) {
        RefPointer<Window> form = env.window(0, 0, 300, 100);
        auto* entry = form->createWidget<TextEntryWidget>();
        entry->setPosition(10, 10);
        entry->setSize(200, 20);
        env.click(50, 20);
        ASSERT_EQ(form->getFocused(), entry);
        RefPointer<Window> other = env.window(400, 300, 300, 100);
        auto* button = other->createWidget<ButtonWidget>();
        button->setSize(80, 25);

        // The form is hidden while the change happens. Tidying that took hidden widgets for lost
        // ones would drop its focus, and the typed letter would go nowhere.
        form->hide(false);
        change.apply(*other, *button);
        form->show(false, true);
        env.type("x");
        EXPECT_EQ(entry->getText(), "x") << change.what;
        // Clears both windows so the next pass starts with none. In the last pass the other window
        // has been destroyed already, and a repeated call is accepted.
        env.gui().destroyWindow(form.get());
        env.gui().destroyWindow(other.get());
    }
}

TEST_F(GuiWindows, AQuestionBreaksAWordWiderThanItsTextAndGrowsToHoldIt)
{
    // A message naming a file: its path is one word, far wider than the window's text.
    const std::string path = "/home/player/Documents/SerkalaCharacterCreationDemo/characters/v1/"
                             "Blocked.character.json";
    Window* question = env.gui().createQuestionWindow(
        "Save Character", "The character could not be saved.  Unable to open " + path + " for writing", "OK",
        nullptr, Vector2(300, 120), nullptr);
    question->show(false, true);
    ButtonWidget* ok = findButton(question, "OK");
    ASSERT_NE(ok, nullptr);
    const Rectangle client = question->getClientRectangle();
    const Color text = env.theme()->getColor("Text", Color(), nullptr);
    ZylGraphics::Texture* atlas = env.theme()->getFont("")->getTexture();
    // Every glyph lies inside the window's client area; no character of the message is lost
    // (the button's caption is told apart by lying inside the button).
    const Rectangle button = ok->getScreenRectangle();
    size_t glyphs = 0;
    for (const BrushTest::Draw& d : env.draw()) {
        // Keeps only batches from the default font's texture in the text colour. The check for an
        // empty batch comes before its first vertex is read.
        if (d.texture != atlas || d.vertices.empty() || d.vertices[0].r != text.r || d.vertices[0].a != text.a)
            continue;
        for (const Vector2& p : pixelsOf(d)) {
            EXPECT_TRUE(p.x >= client.left && p.x <= client.right && p.y >= client.top && p.y <= client.bottom)
                << p.x << ", " << p.y;
            // Adds one for each point outside the button, which leaves the caption "OK" out of the
            // count.
            glyphs += !button.pointInside(p);
        }
    }
    size_t shown = 0;
    // The message without its spaces, 88 + 50 = 138 characters. With four corners to a glyph at
    // least 138 * 4 = 552 points are needed, and a lost character would lower the count.
    for (char c : path + "Thecharactercouldnotbesaved.Unabletoopenforwriting")
        shown += c != ' ';
    EXPECT_GE(glyphs, shown * 4) << "a glyph's quad for each character that is not a space";
    // Answers the question so the manager lets it go. Its callback is null, so the click must work
    // without one.
    env.click(centreOf(ok).x, centreOf(ok).y);
}
