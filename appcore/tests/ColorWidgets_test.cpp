// The colour chooser and its hue field and brightness strip, driven by real input messages.
#include <gtest/gtest.h>

#include <cmath>

#include "CoreTestSupport.h"
#include "GuiTestSupport.h"
#include "SerkalaCore/SerkalaColorSelectWidget.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/LogListener.h"
#include "ZylEngine/Services/LogService.h"

namespace {

using GuiTest::Color;
using GuiTest::RefPointer;
using GuiTest::ValueList;
using GuiTest::ValueMap;
using GuiTest::Variant;
using GuiTest::Vector2;
using Serkala::HueSelectWidget;
using Serkala::LuminanceSelectWidget;
using Serkala::SerkalaColorSelectWidget;

// Builds a new environment, window and chooser for each test, steers the chooser through setters,
// constants or mouse input, and reads back its palette, tabs, mode and colours. Clicks pass
// through the environment at display positions worked out from the laid-out swatches and tabs,
// while the clamping test calls the field's and strip's mouse handlers directly with local
// positions. A recorder collects the chooser's "Default" events, each holding a mode name followed
// by a colour. Where options or the mode have changed, the tests draw before they read the layout
// again.
Color hsva(float h, float s, float v)
{
    Color c;
    c.setHSVA(h, s, v, 1.0f);
    return c;
}

// Compares channel by channel with a small tolerance, since the conversion from HSV and the
// interpolation leave rounding errors that an exact comparison would reject.
void expectColor(const Color& got, const Color& expected)
{
    EXPECT_NEAR(got.r, expected.r, 1e-5f);
    EXPECT_NEAR(got.g, expected.g, 1e-5f);
    EXPECT_NEAR(got.b, expected.b, 1e-5f);
    EXPECT_NEAR(got.a, expected.a, 1e-5f);
}

using Lines = CoreTest::LogLines;

class ColorWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factories have to be in place before createWidget below asks for a class by its
        // name.
        for (auto [name, factory] :
             {std::pair{SerkalaColorSelectWidget::getClassNameStatic(), &SerkalaColorSelectWidget::factory},
              std::pair{HueSelectWidget::getClassNameStatic(), &HueSelectWidget::factory},
              std::pair{LuminanceSelectWidget::getClassNameStatic(), &LuminanceSelectWidget::factory}})
            env.service().addWidgetFactory(name, factory);
        window = env.window(50, 50, 400, 300, false);
        // The cast gives null if the name led to another class. A fatal failure in SetUp keeps the
        // test body from running, so the tests use the pointer without checking it.
        widget = dynamic_cast<SerkalaColorSelectWidget*>(window->createWidget("Serkala.SerkalaColorWidget"));
        ASSERT_NE(widget, nullptr);
        widget->setPosition(10, 10);
        widget->setSize(300, 200);
        recorder.watch(widget, "Default");
    }

    /// The constants service with these constants (built here: the ranges are a list of maps).
    void constants(const ValueMap& values)
    {
        // A derived class is used so that its constructor can fill the inherited mConstants
        // directly from the test's map.
        struct Constants : ZylEngine::Services::ConstantsService {
            explicit Constants(const ValueMap& values) { mConstants = values; }
        };
        env.core().addService("ConstantsService", new Constants(values));
    }

    /// The centre of a child's client area in display pixels.
    static Vector2 centre(ZylGUI::Widget* w) { return w->getClientRectangle().getCenter(); }

    // Members are destroyed in reverse order, so the recorder and the window reference go before
    // the environment they were set up with.
    GuiTest::GuiEnvironment env;
    RefPointer<ZylGUI::Window> window;
    SerkalaColorSelectWidget* widget = nullptr;
    GuiTest::Recorder recorder;
};

// The loads run on one widget and their order matters: the six colours of the first must survive
// the two refused loads, and the last load clears them.
TEST_F(ColorWidgets, PaletteFromConstantFollowsTheRangesAndKeepsThePaletteOnBadData)
{
    RefPointer<Lines> log(new Lines());
    dynamic_cast<ZylEngine::Services::LogService*>(env.core().findService("LogService"))->addListener(log.get());
    // Only the counts are given, so the hue, saturation and value limits come from the defaults.
    // The two columns get hues 0 and 0.5, and the three rows get 0, 0.25 and 0.5 for both
    // saturation and value.
    ValueMap range;
    range["cols"] = Variant(2);
    range["rows"] = Variant(3);
    ValueMap twoByThree, empty, bad, byName, palettes, all;
    twoByThree["palette-ranges"] = Variant(ValueList{Variant(range)});
    empty["note"] = Variant("no ranges");
    bad["palette-ranges"] = Variant("not a list");
    ValueMap named;
    named["first"] = Variant(range);
    byName["palette-ranges"] = Variant(named);
    palettes["two-by-three"] = Variant(twoByThree);
    palettes["empty"] = Variant(empty);
    palettes["bad"] = Variant(bad);
    palettes["by-name"] = Variant(byName);
    all["palettes"] = Variant(palettes);
    constants(all);
    widget->setPaletteFromConstant("palettes.two-by-three");
    // Column by column, t = r / (rows + 1): the maxima are never reached.
    const std::vector<Color> expected = {hsva(0, 0, 0),      hsva(0, 0.25f, 0.25f),   hsva(0, 0.5f, 0.5f),
                                         hsva(0.5f, 0, 0),   hsva(0.5f, 0.25f, 0.25f), hsva(0.5f, 0.5f, 0.5f)};
    // Fatal, because the loop below indexes the palette up to the expected size.
    ASSERT_EQ(widget->getPalette().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expectColor(widget->getPalette()[i], expected[i]);
    // The grid size is separate from the number of colours: it stays 18 x 4, room for 72, although
    // the range made only six.
    EXPECT_EQ(widget->getPaletteColumns(), 18);
    EXPECT_EQ(widget->getPaletteRows(), 4);

    // The first name leads to text where ranges are expected, the second to no entry at all.
    for (const char* bad : {"palettes.bad", "palettes.missing"}) {
        SCOPED_TRACE(bad);
        // Emptied for each name, so that the single line counted below belongs to this load.
        log->lines.clear();
        widget->setPaletteFromConstant(bad);
        EXPECT_EQ(widget->getPalette().size(), 6u);
        ASSERT_EQ(log->lines.size(), 1u);
        // With a start position of 0, rfind can only match at the very beginning, so this tests
        // the prefix and leaves the error text after it open.
        EXPECT_EQ(log->lines[0].rfind("Exception encountered in SerkalaColorSelectWidget::setPaletteFromConstant - ", 0), 0u);
    }

    widget->setPaletteFromConstant("palettes.by-name");
    EXPECT_EQ(widget->getPalette().size(), 6u);
    // A map without "palette-ranges" is not an error: the palette becomes empty while the grid
    // keeps its 18 x 4.
    widget->setPaletteFromConstant("palettes.empty");
    EXPECT_TRUE(widget->getPalette().empty());
    EXPECT_EQ(widget->getPaletteColumns(), 18);
    EXPECT_EQ(widget->getPaletteRows(), 4);
}

TEST_F(ColorWidgets, TabsFollowTheEnabledOptionsAndAnEmptyGridSkipsTheSwatchLayout)
{
    struct Case {
        bool match, palette, custom;
        std::vector<std::string> titles;
    };
    // The rows run on the same widget, so each also has to undo the one before: the third must
    // take away the Palette and Custom tabs that the second showed.
    const Case cases[] = {{false, true, true, {"Palette", "Custom"}},
                          {true, true, true, {"Match", "Palette", "Custom"}},
                          {true, false, false, {"Match"}},
                          {false, false, false, {}}};
    for (const Case& c : cases) {
        widget->setMatchOptionEnabled(c.match);
        widget->setPaletteOptionEnabled(c.palette);
        widget->setCutomOptionEnabled(c.custom);
        // Drawn before the tabs are read, which leaves the chooser free to rebuild them as late as
        // drawing time.
        env.draw();
        std::vector<std::string> titles;
        for (size_t i = 0; i < widget->getTabs()->getEntryCount(); ++i)
            titles.push_back(widget->getTabs()->getEntry(int(i))->getText());
        EXPECT_EQ(titles, c.titles);
    }
    // The grid starts at 0 x 0: drawing the palette mode must not divide by it.
    EXPECT_EQ(widget->getSelectedMode(), SerkalaColorSelectWidget::ModePalette);
    // The palette mode is still selected although the last case switched all three options off, so
    // this draw meets two colours with no columns or rows to put them in.
    widget->setPalette({Color(1, 0, 0, 1), Color(0, 1, 0, 1)}, 0, 0);
    env.draw();
    EXPECT_FALSE(widget->getInterfaceDirty());
    // A float division by zero raises no error but yields infinity or NaN, so each edge is tested
    // for being finite. A layout without rectangles passes too.
    for (const ZylGUI::Rectangle& r : widget->getPaletteWidget()->layoutSwatches()) {
        EXPECT_TRUE(std::isfinite(r.left) && std::isfinite(r.right) && std::isfinite(r.top) && std::isfinite(r.bottom));
    }
}

TEST_F(ColorWidgets, ClicksPickPaletteThenCustomColoursAndMatchReportsItsColour)
{
    widget->setPalette({Color(1, 0, 0, 1), Color(0, 0, 1, 1)}, 2, 1);
    widget->setMatchColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
    env.draw();

    // A palette swatch.
    const std::vector<ZylGUI::Rectangle> swatches = widget->getPaletteWidget()->layoutSwatches();
    ASSERT_EQ(swatches.size(), 2u);
    const ZylGUI::Rectangle area = widget->getPaletteWidget()->getClientRectangle();
    // Swatch rectangles are relative to the palette's client area, so its position is added to get
    // the display pixels that the mouse input needs.
    const Vector2 second = swatches[1].getCenter() + area.getPosition();
    env.moveTo(second.x, second.y);
    env.click(second.x, second.y);
    ASSERT_EQ(recorder.log.size(), 1u);
    EXPECT_EQ(recorder.log[0].values[0].getString(), "palette");
    expectColor(recorder.log[0].values[1].getColor(), Color(0, 0, 1, 1));

    // The "Custom" tab raises nothing; the centre of the hue field reports (0.5, 0.5) at the
    // brightness of the chosen colour.
    const std::vector<ZylGUI::Rectangle> tabs = widget->getTabs()->layoutEntries();
    // The match option has not been enabled yet, so the tabs are Palette and Custom, and index 1
    // is Custom.
    ASSERT_EQ(tabs.size(), 2u);
    const Vector2 custom = tabs[1].getCenter() + widget->getTabs()->getClientRectangle().getPosition();
    env.moveTo(custom.x, custom.y);
    env.click(custom.x, custom.y);
    EXPECT_EQ(recorder.log.size(), 1u);
    env.draw();
    ASSERT_EQ(widget->getSelectedMode(), SerkalaColorSelectWidget::ModeCustom);
    ASSERT_TRUE(widget->getHueWidget()->getVisible());
    // Read before the click, so the expected colour is built with the brightness in force when the
    // field is pressed.
    const float luminance = widget->getLuminanceWidget()->getLuminance();
    const Vector2 middle = centre(widget->getHueWidget());
    env.moveTo(middle.x, middle.y);
    env.click(middle.x, middle.y);
    ASSERT_EQ(recorder.log.size(), 2u);
    EXPECT_EQ(recorder.log[1].values[0].getString(), "custom");
    expectColor(recorder.log[1].values[1].getColor(), hsva(0.5f, 0.5f, luminance));
    EXPECT_NEAR(widget->getHueWidget()->getHue(), 0.5f, 1e-3f);
    EXPECT_NEAR(widget->getHueWidget()->getSaturation(), 0.5f, 1e-3f);
    // The strip took the hue and saturation.
    EXPECT_NEAR(widget->getLuminanceWidget()->getHue(), 0.5f, 1e-3f);

    // Match: switching to it reports the match colour.
    widget->setMatchOptionEnabled(true);
    env.draw();
    // Asked for again because the added tab makes the earlier rectangles stale. Match now comes
    // first, at index 0.
    const std::vector<ZylGUI::Rectangle> tabs3 = widget->getTabs()->layoutEntries();
    ASSERT_EQ(tabs3.size(), 3u);
    const Vector2 match = tabs3[0].getCenter() + widget->getTabs()->getClientRectangle().getPosition();
    env.moveTo(match.x, match.y);
    env.click(match.x, match.y);
    ASSERT_EQ(recorder.log.size(), 3u);
    EXPECT_EQ(recorder.log[2].values[0].getString(), "match");
    expectColor(recorder.log[2].values[1].getColor(), Color(0.2f, 0.4f, 0.6f, 1.0f));
    expectColor(widget->getSwatch()->getColor(), Color(0.2f, 0.4f, 0.6f, 1.0f));
}

TEST_F(ColorWidgets, FieldsClampPicksOutsideAndOnlyDragWhilePressed)
{
    HueSelectWidget* hue = widget->getHueWidget();
    LuminanceSelectWidget* strip = widget->getLuminanceWidget();
    hue->setSize(200, 100);
    strip->setSize(30, 100);
    struct Case {
        Vector2 at;
        float hue, saturation, luminance;
    };
    // Hue is x / width, while saturation and luminance are 1 - y / height. (50, 75) gives 50 / 200
    // = 0.25 and 1 - 75 / 100 = 0.25; (-20, -20) is clamped to the top left corner and gives 0, 1
    // and 1.
    const Case cases[] = {{{-20, -20}, 0, 1, 1}, {{500, 300}, 1, 0, 0}, {{100, 50}, 0.5f, 0.5f, 0.5f}, {{50, 75}, 0.25f, 0.25f, 0.25f}};
    for (const Case& c : cases) {
        hue->setBorderVisible(false);
        strip->setBorderVisible(false);
        hue->onMousePressed(ZylGUI::MouseButtonID(0), c.at);
        hue->onMouseReleased(ZylGUI::MouseButtonID(0), c.at);
        strip->onMousePressed(ZylGUI::MouseButtonID(0), c.at);
        strip->onMouseReleased(ZylGUI::MouseButtonID(0), c.at);
        EXPECT_FLOAT_EQ(hue->getHue(), c.hue);
        EXPECT_FLOAT_EQ(hue->getSaturation(), c.saturation);
        EXPECT_FLOAT_EQ(strip->getLuminance(), c.luminance);
    }
    // Motion after the release changes nothing; during a press it follows.
    hue->onMouseMotion(Vector2(10, 10), Vector2(0, 0));
    // The second argument is the position: x = 0 would have given hue 0, but 0.25 from the last
    // case stays.
    EXPECT_FLOAT_EQ(hue->getHue(), 0.25f);
    // Another button starts a drag as well. The press at x = 200 gives hue 1, and the motion to x
    // = 100 brings it to 100 / 200 = 0.5.
    hue->onMousePressed(ZylGUI::MouseButtonID(1), Vector2(200, 0));
    hue->onMouseMotion(Vector2(-100, 0), Vector2(100, 0));
    EXPECT_FLOAT_EQ(hue->getHue(), 0.5f);
    hue->onMouseReleased(ZylGUI::MouseButtonID(1), Vector2(100, 0));
    // A dark colour keeps only hue and saturation on the field.
    hue->setSelectedColor(hsva(0.75f, 0.6f, 0.2f));
    EXPECT_NEAR(hue->getHue(), 0.75f, 1e-4f);
    EXPECT_NEAR(hue->getSaturation(), 0.6f, 1e-4f);
}

} // namespace
