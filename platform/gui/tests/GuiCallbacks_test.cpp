/*
 * Checks which callbacks the widgets raise, with which values, and when they must stay silent. The
 * fixture puts widgets in a window, the recorder logs the callbacks it watches, and the
 * environment plays mouse, wheel and keys at display coordinates. Tests alternate between calling
 * setters and acting as the user, then compare the log. Because the log accumulates, it is cleared
 * between steps, and the expected counts depend on the order of the steps before them.
 */
#include <gtest/gtest.h>

#include "support/GuiTestSupport.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

// A borderless window at (100, 100): client coordinates are display coordinates minus 100.
class GuiCallbacks : public ::testing::Test {
protected:
    void SetUp() override { window = env.window(100, 100, 500, 400, false); }

    // Positions are relative to the client area, so a widget made at (10, 10) with size 150 x 20
    // covers 110 to 260 by 110 to 130 on the display, and a click at (150, 120) hits it.
    template <class T>
    T* make(float x, float y, float w, float h)
    {
        T* widget = window->createWidget<T>();
        widget->setPosition(x, y);
        widget->setSize(w, h);
        return widget;
    }

    GuiEnvironment env;
    Recorder rec;
    RefPointer<Window> window;
};

} // namespace

TEST_F(GuiCallbacks, SelectRaisesIndexIdValueOnlyWhereDue)
{
    auto* select = make<SelectWidget>(10, 10, 150, 20);
    // An entry takes its text, its id and its value; the callback later delivers index, id and
    // value in that order.
    select->addEntry("a", "x", Variant(1));
    select->addEntry("b", "y", Variant(2));
    rec.watch(select, "Default");

    select->setSelected(1, true);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].values[0].getInteger(), 1);
    EXPECT_EQ(rec.log[0].values[1].getString(), "y");
    EXPECT_EQ(rec.log[0].values[2].getInteger(), 2);
    select->setSelected(1, true); // also when unchanged
    EXPECT_EQ(rec.log.size(), 2u);

    rec.clear();
    // Three silent cases: the flag turns the callback off, and neither -1 nor 7 names an entry, so
    // these raise nothing even with the flag on. The last one leaves no entry selected.
    select->setSelected(1, false);
    select->setSelected(-1, true);
    select->setSelected(7, true);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(select->getSelectedEntry(), nullptr);

    // The user's choice in the popup.
    env.click(150, 120);
    ASSERT_TRUE(select->isOpen());
    const Rectangle popup = select->getPopupRectangle();
    EXPECT_EQ(popup.top, select->getScreenRectangle().bottom);
    // Three pixels below the popup's top lies in the first row. The log was empty until here, so
    // the single record also shows that opening the list raises nothing.
    env.click(150, popup.top + 3);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].values[0].getInteger(), 0);
    EXPECT_EQ(rec.log[0].values[1].getString(), "x");
    EXPECT_EQ(rec.log[0].values[2].getInteger(), 1);
    EXPECT_FALSE(select->isOpen());
    EXPECT_EQ(select->getSelectedIndex(), 0);

    // A row's rectangle, told before the list opens, is where a click picks that row.
    const Rectangle second = select->getRowRectangle(1);
    ASSERT_GT(second.getHeight(), 0.0f);
    // With two entries, index 2 has no row, and its rectangle comes back without height.
    EXPECT_TRUE(select->getRowRectangle(2).getHeight() <= 0.0f);
    env.click(150, 120);
    env.click(second.getCenter().x, second.getCenter().y);
    ASSERT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(rec.log[1].values[2].getInteger(), 2);
    EXPECT_EQ(select->getSelectedIndex(), 1);

    // A press outside closes the popup and goes no further; Escape closes it too.
    auto* button = make<ButtonWidget>(300, 300, 50, 20);
    rec.watch(button, "pushed");
    env.click(150, 120);
    env.click(320, 410);
    EXPECT_FALSE(select->isOpen());
    EXPECT_EQ(rec.count("pushed"), 0u);
    env.click(150, 120);
    env.tap(ZylInput::KEY_ESCAPE);
    EXPECT_FALSE(select->isOpen());

    // An empty select does not open.
    auto* empty = make<SelectWidget>(10, 50, 150, 20);
    // This select covers 150 to 170 vertically on the display, so the click lands in its middle;
    // it stays closed only for lack of entries.
    env.click(150, 160);
    EXPECT_FALSE(empty->isOpen());
}

TEST_F(GuiCallbacks, ListsRaiseTheirValueLists)
{
    auto* tabs = make<HorizontalListWidget>(10, 10, 300, 25);
    tabs->addEntry(new HorizontalListEntry("One", "", Variant("v0"), true));
    tabs->addEntry(new HorizontalListEntry("Two", "", Variant("v1"), false));
    rec.watch(tabs, "Default");
    tabs->setSelected(0, true, true);
    ASSERT_EQ(rec.log.size(), 1u);
    // Tabs deliver a single map, and the chosen entry's value sits under the key
    // "selection-value".
    EXPECT_EQ(rec.log[0].values[0].getMap().at("selection-value").getString(), "v0");
    // With false as the last argument the call stays silent, so the count remains at one.
    tabs->setSelected(1, false, false);
    EXPECT_EQ(rec.log.size(), 1u);
    env.click(110 + 1 + 10, 120); // the first tab, again: also the selected one raises
    env.click(110 + 1 + 200, 120);
    ASSERT_EQ(rec.log.size(), 3u);
    EXPECT_EQ(rec.log[1].values[0].getMap().at("selection-value").getString(), "v0");
    EXPECT_EQ(rec.log[2].values[0].getMap().at("selection-value").getString(), "v1");
    EXPECT_EQ(tabs->getFirstSelected(), 1);

    rec.clear();
    auto* list = make<ImageListWidget>(10, 50, 300, 300);
    // The last two flags are selected and header: "Yours" is a header, and "Ann" starts out
    // selected. The cast gives the null pointer a type, so that the texture form of the
    // constructor is chosen.
    list->addEntry(new ImageListWidgetEntry("Yours", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant(), false, true));
    list->addEntry(new ImageListWidgetEntry("Ann", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant("ann"), true, false));
    list->addEntry(new ImageListWidgetEntry("Bo", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant("bo"), false, false));
    rec.watch(list, "Default");
    // Row rectangles are relative to the list's client area, which is why the clicks below add the
    // client's left and top.
    const std::vector<Rectangle> rows = list->layoutRows();
    ASSERT_EQ(rows.size(), 3u);
    const Rectangle client = list->getClientRectangle();
    env.click(client.left + 50, client.top + rows[0].top + 5); // header: nothing
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(list->getFirstSelected(), 1);
    env.click(client.left + 50, client.top + rows[1].top + 5); // selected row again: raises
    env.click(client.left + 50, client.top + rows[2].top + 5);
    ASSERT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(rec.log[0].values[0].getInteger(), 1);
    EXPECT_EQ(rec.log[0].values[1].getString(), "ann");
    EXPECT_EQ(rec.log[1].values[0].getInteger(), 2);
    EXPECT_EQ(list->getFirstSelected(), 2);
    // Picking "Bo" also has to clear the flag on "Ann", since the list moves its selection instead
    // of adding to it.
    EXPECT_FALSE(list->getEntry(1)->getSelected());
    EXPECT_EQ(list->getEntry(3), nullptr);
}

TEST_F(GuiCallbacks, ImageListRowsFollowNewLinesWidthsAndEntries)
{
    // The rows are kept between calls: each change that moves them must lay them out again.
    auto* list = make<ImageListWidget>(10, 50, 300, 300);
    auto* ann = new ImageListWidgetEntry("Ann", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant("ann"), true, false);
    list->addEntry(ann);
    list->addEntry(new ImageListWidgetEntry("Bo", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant("bo"), false, false));
    // The results are held as copies, so that a later layout can't change the rows they are
    // compared with.
    const std::vector<Rectangle> first = list->layoutRows();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(list->layoutRows()[1].top, first[1].top);

    const std::string words = "a line of words that wraps in a narrow row and more words after them";
    // The added line must drop the kept rows although it goes to the entry and not to the list;
    // the row below has to move down with it.
    ann->addLine(new ImageListEntryLine(words, "", Color(0, 0, 0, 0), ZylGraphics::TextAlignLeft));
    const std::vector<Rectangle> lined = list->layoutRows();
    EXPECT_GT(lined[0].getHeight(), first[0].getHeight()) << "a new line";
    EXPECT_EQ(lined[1].top, lined[0].bottom);

    list->setSize(200, 300);
    const std::vector<Rectangle> narrow = list->layoutRows();
    EXPECT_LT(narrow[0].getWidth(), lined[0].getWidth()) << "a new width";
    EXPECT_GT(narrow[0].getHeight(), lined[0].getHeight()) << "the line wraps more";

    // The new entry is as plain as "Bo" was, so its row must match the height of first[1]. Rows
    // kept from before would show up as a wrong count or as the height of the wrapped text.
    list->clearEntries();
    list->addEntry(new ImageListWidgetEntry("Cy", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant("cy"), false, false));
    ASSERT_EQ(list->layoutRows().size(), 1u);
    EXPECT_EQ(list->layoutRows()[0].getHeight(), first[1].getHeight()) << "new entries of another shape";
}

TEST_F(GuiCallbacks, SliderRaisesOnlyForTheUser)
{
    auto* slider = make<ScrollWidget>(10, 10, 200, 20);
    rec.watch(slider, "Default");
    slider->setValue(0.3f);
    slider->setRange(Vector2(0, 1));
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FLOAT_EQ(slider->getValue(), 0.3f);
    // Values are clamped to the range: 4 becomes 1. The next call goes back to 0.3, where the
    // thumb calculation below expects it.
    slider->setValue(4.0f);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    slider->setValue(0.3f);

    const Rectangle client = slider->getClientRectangle();
    // The thumb is 12 wide, so its left edge travels over the client width less 12, and its centre
    // lies 6 further right. In a client 200 wide the travel is 188, and a value of 0.3 puts the
    // centre 62.4 from the left.
    const float travel = client.getWidth() - 12.0f;
    const float thumbCentre = client.left + travel * 0.3f + 6.0f;
    env.press(thumbCentre, client.top + 5);
    EXPECT_TRUE(rec.log.empty()); // grabbing the thumb changes nothing
    // The press was on the thumb's centre, so moving to the centre for 0.5 sets exactly that
    // value. Releasing at the same place must not raise a second time.
    env.moveTo(client.left + travel * 0.5f + 6.0f, client.top + 5);
    env.release(client.left + travel * 0.5f + 6.0f, client.top + 5);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_NEAR(rec.log[0].values[0].getFloat(), 0.5f, 1e-4f);

    // The wheel over a slider leaves its value alone.
    env.wheel(-120);
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-4f);
}

TEST_F(GuiCallbacks, EntriesChecksAndColoursRaiseTheirLists)
{
    auto* entry = make<TextEntryWidget>(10, 10, 200, 20);
    rec.watch(entry, "Default");
    entry->setText("Anna");
    // Setting the same text again raises again; a text entry doesn't filter out unchanged values.
    entry->setText("Anna");
    ASSERT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(rec.log[0].values[0].getString(), "Anna");

    rec.clear();
    auto* checks = make<CheckListWidget>(10, 50, 300, 100);
    // The two flags after the 3 are checked and enabled: the second option starts checked, and the
    // third is disabled.
    checks->addCheckOption("First", "one", Color(), "", 3, false, true, "1", Color(), "");
    checks->addCheckOption("Second", "two", Color(), "", 3, true, true, "2", Color(), "");
    checks->addCheckOption("Third", "three", Color(), "", 3, false, false, "3", Color(), "");
    EXPECT_TRUE(checks->getChecked(1));
    rec.watch(checks, "Default");
    rec.watch(checks, "onChecked");
    const Rectangle c = checks->getClientRectangle();
    env.click(c.left + 8, c.top + 8); // the first row's box
    // Ticking a box raises both callbacks in this order. "Default" has two values with the id
    // second; "onChecked" has index, id and the new state.
    ASSERT_EQ(rec.names(), (std::vector<std::string>{"Default", "onChecked"}));
    EXPECT_EQ(rec.log[0].values.size(), 2u);
    EXPECT_EQ(rec.log[0].values[1].getString(), "one");
    EXPECT_EQ(rec.log[1].values[0].getInteger(), 0);
    EXPECT_EQ(rec.log[1].values[1].getString(), "one");
    EXPECT_TRUE(rec.log[1].values[2].getBool());
    rec.clear();
    env.click(c.left + 100, c.top + 8); // the text: current row only
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"Default"}));
    rec.clear();
    // A row is the taller of 16 and the glyph height, plus 3. With glyphs 14 high that is 19, so
    // the third row starts at 38 and the click falls at 43.
    const float row = std::max(16.0f, float(checks->getRenderFont()->getMaxGlyphHeight())) + 3.0f;
    env.click(c.left + 8, c.top + 2 * row + 5); // disabled option
    EXPECT_TRUE(rec.log.empty());

    auto* colour = make<ColorSelectWidget>(10, 200, 40, 20);
    rec.watch(colour, "Default");
    colour->setColor(Color(1, 0, 0, 1));
    EXPECT_TRUE(rec.log.empty());
    // The colour box covers 110 to 150 by 300 to 320 on the display, so this click opens its
    // popup.
    env.click(120, 310);
    ASSERT_TRUE(colour->hasPopup());
    const Rectangle popup = colour->getPopupRectangle();
    env.click(popup.left + 10, popup.top + 10);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].values[0].getColor().r, colour->getColor().r);
    env.tap(ZylInput::KEY_ESCAPE);
    EXPECT_FALSE(colour->hasPopup());

    rec.clear();
    auto* palette = make<ColorPaletteWidget>(300, 10, 100, 60);
    palette->setBorderVisible(false);
    palette->setOrientation(1);
    palette->setColorSwatchSize(Vector2(20, 20));
    // The selection is asked for before there are any colours. It must be remembered and matched
    // once they arrive: the loop's first colour, (0, 0, 1), is the one, hence the indicated index
    // 0.
    palette->setSelectionByColor(Color(0, 0, 1, 1));
    for (int i = 0; i < 6; ++i)
        palette->addColor(Color(i / 5.0f, 0, 1 - i / 5.0f, 1), "", "");
    EXPECT_TRUE(rec.log.empty());
    rec.watch(palette, "Default");
    EXPECT_EQ(palette->getIndicatedIndex(), 0);
    // Column by column: index 3 is the first row of the second column.
    EXPECT_EQ(palette->layoutSwatches()[3].left, 20.0f);
    EXPECT_EQ(palette->layoutSwatches()[3].top, 0.0f);
    // The palette starts at (400, 110), so the click is 25 across and 5 down: second column, first
    // row. A height of 60 holds three swatches of 20 per column, which makes it index 3 with a red
    // of 0.6.
    env.click(400 + 25, 110 + 5);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_FLOAT_EQ(rec.log[0].values[0].getColor().r, 3 / 5.0f);
    EXPECT_FLOAT_EQ(palette->getSelectedColor().r, 3 / 5.0f);
    palette->setColorSwatchSize(Vector2(0, 0)); // a zero size lays out nothing
    EXPECT_TRUE(palette->layoutSwatches().empty());
}

TEST_F(GuiCallbacks, SettersThatMustNotRaise)
{
    auto* progress = make<ProgressWidget>(10, 10, 100, 10);
    auto* label = make<TextWidget>(10, 30, 100, 10);
    auto* button = make<ButtonWidget>(10, 50, 100, 20);
    auto* list = make<ImageListWidget>(10, 80, 100, 100);
    auto* tabs = make<HorizontalListWidget>(10, 200, 100, 20);
    auto* checks = make<CheckListWidget>(10, 230, 100, 50);
    // Watching starts before the setters run, so the selected entries and the checked option added
    // below would be caught if they raised on arrival.
    for (GuiElement* e : std::vector<GuiElement*>{progress, label, button, list, tabs, checks})
        rec.watch(e, "Default");
    progress->setValue(30.0f / 30.0f);
    label->setText("x");
    button->setText("y");
    list->addEntry(new ImageListWidgetEntry("a", "", static_cast<ZylGraphics::Texture*>(nullptr), Variant(1), true, false));
    tabs->addEntry(new HorizontalListEntry("a", "", Variant(1), true));
    checks->addCheckOption("a", "a", Color(), "", 3, true, true, "", Color(), "");
    EXPECT_TRUE(rec.log.empty());
}
