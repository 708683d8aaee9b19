/*
 * Checks the layout report, which gives a text line with the position of named widgets and their
 * parts. The fixture collects the lines, and placeOf turns the latest one for a name into a point
 * to click. Lines appear when a frame is run, so tests run one after a change and before looking
 * up a place. The second test clicks the reported points to prove that they reach the right part.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "support/GuiTestSupport.h"

using namespace GuiTest;
using namespace ZylGUI;

namespace {

class GuiLayoutReport : public ::testing::Test {
protected:
    GuiLayoutReport()
    {
        env.gui().setLayoutReport([this](const std::string& line) { lines.push_back(line); });
    }
    /// The centre the last line for the name gave; fails the test when there is none.
    Vector2 placeOf(const std::string& name)
    {
        // Searching from the end finds the newest place, since a widget that moved has older lines
        // too.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            // The space at the end keeps "Choice" from matching the line for "Choice.row2".
            const std::string key = "Layout: " + name + " ";
            if (it->rfind(key, 0) == 0) {
                // Only the first two numbers, the centre, are read; the rest of the line is
                // ignored.
                std::istringstream in(it->substr(key.size()));
                int x = 0, y = 0;
                in >> x >> y;
                return Vector2(float(x), float(y));
            }
        }
        ADD_FAILURE() << "no place for " << name;
        return Vector2(-1.0f, -1.0f);
    }
    GuiEnvironment env;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(GuiLayoutReport, NamedWidgetsAreReportedAsTheyComeIntoSightOrMove)
{
    RefPointer<Window> window = env.window(100, 50, 300, 200, false);
    auto* ok = window->createWidget<ButtonWidget>();
    ok->setPosition(10, 20);
    ok->setSize(80, 24);
    ok->setLayoutName("OK");
    window->createWidget<ButtonWidget>()->setSize(50, 20); // unnamed: not reported
    env.frame();
    // After the name come centre, left, top, width and height: 100 + 10 = 110 and 50 + 20 = 70 for
    // the corner, plus half of 80 x 24 for the centre (150, 82).
    EXPECT_EQ(lines, (std::vector<std::string>{"Layout: OK 150 82 110 70 80 24"}));

    env.frame();
    EXPECT_EQ(lines.size(), 1u) << "nothing moved";

    window->setPosition(200, 50);
    env.frame();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Layout: OK 250 82 210 70 80 24");

    window->hide(false);
    // A frame must run while the window is hidden, so the widget is seen to leave; it is then
    // reported again although its place is the same.
    env.frame();
    window->show(false, true);
    env.frame();
    ASSERT_EQ(lines.size(), 3u) << "shown again";
    EXPECT_EQ(lines[2], lines[1]);

    ok->setVisible(false);
    env.frame();
    // With the report switched off, the button coming back into sight adds no line.
    env.gui().setLayoutReport(nullptr);
    ok->setVisible(true);
    env.frame();
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(GuiLayoutReport, ReportedPartsAreWhereAClickReachesThem)
{
    RefPointer<Window> window = env.window(40, 30, 500, 400, false);
    auto* select = window->createWidget<SelectWidget>();
    select->setPosition(10, 10);
    select->setSize(150, 22);
    select->setLayoutName("Choice");
    for (const char* entry : {"Zero", "One", "Two"})
        select->addEntry(entry, entry, Variant());
    auto* checks = window->createWidget<CheckListWidget>();
    checks->setPosition(200, 10);
    checks->setSize(200, 100);
    checks->setLayoutName("Checks");
    checks->addCheckOption("First", "one", Color(), "", 3, false, true, "1", Color(), "");
    checks->addCheckOption("Second", "two", Color(), "", 3, false, true, "2", Color(), "");
    auto* list = window->createWidget<ImageListWidget>();
    list->setPosition(10, 150);
    list->setSize(300, 200);
    list->setLayoutName("List");
    for (const char* name : {"Ann", "Bob"}) {
        auto* entry = new ImageListWidgetEntry(name, "", static_cast<ZylGraphics::Texture*>(nullptr),
                                               Variant(std::string(name)), false, false);
        entry->setLayoutName(std::string("Row ") + name);
        list->addEntry(entry);
    }
    auto* tabs = window->createWidget<HorizontalListWidget>();
    tabs->setPosition(200, 120);
    tabs->setSize(250, 24);
    tabs->setLayoutName("Tabs");
    tabs->addEntry(new HorizontalListEntry("Near", "", Variant(0), true));
    tabs->addEntry(new HorizontalListEntry("Far", "", Variant(1), false));
    env.frame();

    // The frame at the end lets new parts, such as the rows of a popup that just opened, be
    // reported before the next lookup.
    const auto clickAt = [&](const std::string& name) {
        const Vector2 at = placeOf(name);
        env.moveTo(at.x, at.y);
        env.click(at.x, at.y);
        env.frame();
    };
    clickAt("Choice");
    ASSERT_TRUE(select->isOpen());
    // Parts are counted from zero, so row2 is the third entry, and box1 below is the second
    // option.
    clickAt("Choice.row2");
    EXPECT_EQ(select->getSelectedIndex(), 2);

    clickAt("Checks.box1");
    EXPECT_FALSE(checks->getChecked(0));
    EXPECT_TRUE(checks->getChecked(1));

    // A list entry is reported under its own layout name, without the list's name in front; a tab
    // is found by the widget's name, a dot and its text.
    clickAt("Row Bob");
    EXPECT_EQ(list->getFirstSelected(), 1);

    clickAt("Tabs.Far");
    EXPECT_EQ(tabs->getFirstSelected(), 1);
}
