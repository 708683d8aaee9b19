// The creation pages of colours and body (steps 2 and 3): option lists cut at the first failing
// option and laid out by row, colours reaching the options that follow them, body sliders with their
// ranges, and the preview's pixels as the skin colour, the build and the hair style change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZylEngine/IO/FileStream.h"
#include "support/CreationPagesFixture.h"

namespace CreationPagesTest {
namespace {

// These tests run the colour and body pages on the shared fixture. Each stores character values
// first and then calls setStep, because the page shows what is stored when the step is entered.
// Widgets are then found in the page's tree and operated by clicks, drags or direct callbacks, and
// the results are read back from the character's "compositor." values or from rendered pictures.
// After another setStep the widgets are looked up again, and pointers from before it are not
// reused. The first three tests use the "fixture" species with known options; the last keeps the
// fixture's own character.
TEST_F(CreationPages, OptionListsAreCutAtTheFirstFailingOptionAndLaidOutByRow)
{
    // These three values are the inputs of the whole test and must be in place before setStep(2).
    // "zzz" matches no choice of the markings option, so it brings out the fallback to the first
    // choice.
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.markings", Variant("zzz"), nullptr);
    character->setValueClient("compositor.belly-mode", Variant("match"), nullptr);
    window->setStep(2);
    ZylGUI::Widget* page = window->getPage(2);

    // Headers: Alpha (as the first option writes it) and Beta; the cut hides Gamma and Delta.
    std::vector<std::string> shown;
    // The loop takes direct children of the scrolling container, so texts nested inside choosers
    // or selects stay out. Headers and option titles share one list, which checks their order as
    // well: two headers and five titles.
    for (const auto& child : find(page, "ScrollingContainerWidget").at(0)->getChildren())
        if (child->getClassName() == "TextWidget")
            shown.push_back(child->getText());
    EXPECT_EQ(shown, (std::vector<std::string>{"Alpha", "Skin", "Follower", "Beta", "Pictured", "Sourced", "Trailing"}));
    const std::vector<ZylGUI::Widget*> choosers = find(page, ColorChooser::getClassNameStatic());
    ASSERT_EQ(choosers.size(), 2u);
    const std::vector<ZylGUI::Widget*> selects = find(page, "SelectWidget");
    // The counts are asserted rather than expected because selects[0] is indexed and cast further
    // down.
    ASSERT_EQ(selects.size(), 3u);

    // Rows: a colour row advances 155 from its control line, an enum row 30 or its image + 5.
    auto top = [&](const std::string& title) { return findText(page, title)->getPosition().y; };
    // A control line lies 20 below its title, so the distance is measured from there to the next
    // title. With "Skin" at y 100 the control line is at 120 and "Follower" must be at 275.
    EXPECT_FLOAT_EQ(top("Follower") - (top("Skin") + 20.0f), 155.0f);
    auto* image = static_cast<ZylGUI::ImageWidget*>(find(page, "ImageWidget").at(0));
    ASSERT_NE(image->getImage(), nullptr);
    const float imageHeight = float(image->getImage()->getHeight());
    // The row takes the larger of 30 and the image height plus 5, cut to a whole number. An image
    // 20 high gives 25, so the row stays at 30; one 64 high gives 69.
    EXPECT_FLOAT_EQ(top("Sourced") - (top("Pictured") + 20.0f), std::max(30.0f, float(int(imageHeight + 5.0f))));
    EXPECT_FLOAT_EQ(image->getSize().y, imageHeight);
    EXPECT_FLOAT_EQ(top("Trailing") - (top("Sourced") + 20.0f), 30.0f);

    // "options" wins over "options-source"; a failing choice is left out; an unmatched value
    // shows the first choice, which the build stores.
    auto* pictured = static_cast<ZylGUI::SelectWidget*>(selects[0]);
    ASSERT_EQ(pictured->getEntryCount(), 2u);
    EXPECT_EQ(pictured->getSelectedIndex(), 0);
    EXPECT_EQ(value("compositor.markings"), "points");
    // Besides checking the write, this leaves "stripes" in the character, which the requirement
    // cases below depend on.
    choose(pictured, 1);
    EXPECT_EQ(value("compositor.markings"), "stripes");
    window->setStep(2);
    // The select is fetched again from the page because setStep was called since pictured was
    // found. The stored "stripes" must now lead back to index 1.
    EXPECT_EQ(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(2), "SelectWidget")[0])->getSelectedIndex(), 1)
        << "the index counts listed choices only";

    // Requirement test cases.
    const struct {
        // The cases rest on two stored values, bloodline "druna" and markings "stripes". A list
        // holds if one of its entries matches, and a map holds if one of its keys does: "spots"
        // fails but "druna" carries that case. An empty map does not hold, nor does an integer set
        // against the stored text.
        ValueMap requirements;
        bool holds;
    } cases[] = {
        {ValueMap(), false},
        {ValueMap{{"bloodline", Variant("druna")}}, true},
        {ValueMap{{"bloodline", Variant(ValueList{Variant("x"), Variant("druna")})}}, true},
        {ValueMap{{"bloodline", Variant("tarvi")}}, false},
        {ValueMap{{"markings", Variant("stripes")}}, true},
        {ValueMap{{"markings", Variant("spots")}, {"bloodline", Variant("druna")}}, true},
        {ValueMap{{"markings", Variant(int32_t(1))}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->checkOptionRequirements(c.requirements), c.holds) << Variant(c.requirements).getAsString();
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, AColourReachesItsFollowersAndOnlyMatchingOnesStoreIt)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    character->setValueClient("compositor.belly-mode", Variant("match"), nullptr);
    // Read before the page is entered, so the check against red further down proves that the
    // stored colour really changed and was not red from the start.
    const Color before = character->getValue("compositor.belly-color").getAsColor();
    window->setStep(2);
    const auto choosers = find(window->getPage(2), ColorChooser::getClassNameStatic());
    ASSERT_EQ(choosers.size(), 2u);
    // Choosers come back in page order: the skin colour first, then the option that follows it.
    auto* skin = static_cast<ColorChooser*>(choosers[0]);
    auto* follower = static_cast<ColorChooser*>(choosers[1]);
    EXPECT_EQ(skin->getSelectedMode(), ColorChooser::ModePalette) << "no default mode and no stored one";
    EXPECT_EQ(follower->getSelectedMode(), ColorChooser::ModeMatch);
    // The map is keyed by the parameter being followed, not by the follower's own, and holds the
    // list of its followers. A missing key makes at() throw, which fails the test.
    ASSERT_EQ(window->getMatchColorWidgets().at("skin-color").size(), 1u);

    const Color red(0.9f, 0.1f, 0.1f, 1.0f), blue(0.1f, 0.1f, 0.9f, 1.0f);
    // The callback is run directly with the values a chooser reports, the mode first and then the
    // colour, so no palette or slider has to be operated.
    skin->doCallback(ValueList{Variant("custom"), Variant(red)}, "Default");
    EXPECT_EQ(character->getValue("compositor.skin-color").getAsColor(), red);
    // Two effects are checked apart: the follower is told the new colour, and, being in match
    // mode, it also stores it under its own parameter.
    EXPECT_EQ(follower->getMatchColor(), red);
    EXPECT_EQ(character->getValue("compositor.belly-color").getAsColor(), red) << "the follower matches";
    EXPECT_NE(before, red);

    follower->setSelectedMode(ColorChooser::ModeCustom);
    skin->doCallback(ValueList{Variant("custom"), Variant(blue)}, "Default");
    // In custom mode the follower still learns the new match colour, blue, while its stored value
    // stays at the red from the first callback. Both checks are needed to tell "informed" from
    // "stored".
    EXPECT_EQ(follower->getMatchColor(), blue);
    EXPECT_EQ(character->getValue("compositor.belly-color").getAsColor(), red) << "a custom follower keeps its colour";

    // The follower's own change stores its mode under its mode parameter.
    follower->doCallback(ValueList{Variant("palette"), Variant(blue)}, "Default");
    // The stored mode was "match" until here, so "palette" can come only from this callback.
    EXPECT_EQ(value("compositor.belly-mode"), "palette");

    // Leaving the page and coming back leaves only the new followers.
    window->setStep(3);
    window->setStep(2);
    const auto& followers = window->getMatchColorWidgets().at("skin-color");
    // A follower left over from the first visit would make this 2, and the skin colour would then
    // still be sent to a widget of the old page.
    ASSERT_EQ(followers.size(), 1u);
    // Size alone could hide a stale entry that replaced the new one. Comparing the parent with the
    // current page's container shows that the follower belongs to the page now in place.
    EXPECT_EQ(followers.front()->getParent(), find(window->getPage(2), "ScrollingContainerWidget").at(0));
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, BodySlidersTakeTheirRangesAndWriteTheirParameters)
{
    character->setValueClient("character.species", Variant("fixture"), nullptr);
    // A quarter is neither end of the range nor its middle, so finding it on the slider shows that
    // the stored value was read.
    character->setValueClient("compositor.build", Variant(0.25f), nullptr);
    window->setStep(3);
    ZylGUI::Widget* page = window->getPage(3);
    const auto sliders = find(page, "ScrollWidget");
    ASSERT_EQ(sliders.size(), 2u);
    auto* plain = static_cast<ZylGUI::ScrollWidget*>(sliders[0]);
    auto* ranged = static_cast<ZylGUI::ScrollWidget*>(sliders[1]);
    EXPECT_EQ(plain->getRange(), Vector2(0.0f, 1.0f));
    // The second slider's range reaches beyond 0 to 1 on both sides, so a range that was ignored
    // or clamped would show here and in the drag to 2 below.
    EXPECT_EQ(ranged->getRange(), Vector2(-1.0f, 2.0f));
    EXPECT_FLOAT_EQ(plain->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(ranged->getPosition().y - plain->getPosition().y, 50.0f) << "30 below the control line, 20 title";
    EXPECT_NE(findText(page, "Colour row"), nullptr) << "a colour option on the body page is a title only";
    EXPECT_TRUE(find(page, ColorChooser::getClassNameStatic()).empty());
    // The flag picks the end of the range: true drags to the maximum, here 2, and false to the
    // minimum, here 0. Both drags move the value away from where it stood, so each write is
    // visible.
    dragToEnd(ranged, true);
    EXPECT_FLOAT_EQ(character->getValue("compositor.belly").getAsFloat(), 2.0f);
    dragToEnd(plain, false);
    EXPECT_FLOAT_EQ(character->getValue("compositor.build").getAsFloat(), 0.0f);
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

TEST_F(CreationPages, SkinColoursAndBodyOptionsChangeThePreview)
{
    window->setStep(2);
    const auto choosers = find(window->getPage(2), ColorChooser::getClassNameStatic());
    ASSERT_FALSE(choosers.empty());
    auto* skin = static_cast<ColorChooser*>(choosers[0]);
    ASSERT_EQ(skin->getParameterID(), "skin-color");
    ZylGUI::ColorPaletteWidget* palette = skin->getPaletteWidget();
    ASSERT_NE(palette, nullptr);
    frames(1, 0.0f);
    const std::vector<ZylGUI::Rectangle> swatches = palette->layoutSwatches();
    // Two swatches are the least that give different first and last colours, and an empty list
    // would make size() - 1 wrap round to a huge index.
    ASSERT_GE(swatches.size(), 2u);
    // The palette's first and last swatches: one dark, one light fur.
    const ZylGUI::Rectangle client = palette->getClientRectangle();
    auto swatch = [&](size_t i) {
        // Swatch rectangles are relative to the palette's client area, so its corner is added to
        // the swatch's centre. With client.left 100 and a swatch from 20 to 40 the click lands at
        // x 130.
        return Vector2(client.left + (swatches[i].left + swatches[i].right) * 0.5f,
                       client.top + (swatches[i].top + swatches[i].bottom) * 0.5f);
    };
    clickAt(swatch(0));
    const Color first = character->getValue("compositor.skin-color").getAsColor();
    const ZylGraphics::Image a = picture();
    clickAt(swatch(swatches.size() - 1));
    const Color last = character->getValue("compositor.skin-color").getAsColor();
    // The lightness comparison below means nothing for equal colours, so the test stops here if
    // both clicks gave the same one.
    ASSERT_NE(first, last) << "the swatches set the skin colour";
    const ZylGraphics::Image b = picture();
    const Difference skinChange = compare(a, b);
    EXPECT_GT(skinChange.pixels, 1000);
    // The test does not fix which end of the palette is darker. It sums the channels of both
    // stored colours and requires the picture to change the same way: sums of 0.6 and then 2.1
    // mean that picture b must be the lighter one.
    const bool lighter = last.r + last.g + last.b > first.r + first.g + first.b;
    EXPECT_EQ(skinChange.lightB > skinChange.lightA, lighter) << "the preview follows the fur's lightness";

    // The build slider and the hair style, each at both ends.
    window->setStep(3);
    ZylGUI::Widget* page = window->getPage(3);
    // The widgets are picked by the parameter in their custom data, so other sliders and selects
    // may be added or reordered. The pointers stay null when nothing matches, which the assertions
    // after the loops catch.
    ZylGUI::ScrollWidget* build = nullptr;
    ZylGUI::SelectWidget* hair = nullptr;
    for (ZylGUI::Widget* slider : find(page, "ScrollWidget"))
        if (slider->getCustomData().at("parameter").getAsString() == "build")
            build = static_cast<ZylGUI::ScrollWidget*>(slider);
    for (ZylGUI::Widget* select : find(page, "SelectWidget"))
        if (select->getCustomData().at("parameter").getAsString() == "hair-style")
            hair = static_cast<ZylGUI::SelectWidget*>(select);
    ASSERT_NE(build, nullptr);
    ASSERT_NE(hair, nullptr);
    dragToEnd(build, false);
    const ZylGraphics::Image thin = picture();
    dragToEnd(build, true);
    const ZylGraphics::Image broad = picture();
    EXPECT_GT(compare(thin, broad).pixels, 500) << "the build changes the figure";
    // The first style is chosen explicitly, so the comparison does not depend on the one the
    // character came with.
    choose(hair, 0);
    const std::string firstStyle = value("compositor.hair-style");
    const ZylGraphics::Image styleA = picture();
    choose(hair, 1);
    EXPECT_NE(value("compositor.hair-style"), firstStyle);
    const ZylGraphics::Image styleB = picture();
    // The figure stands about 600 pixels tall in a window that fits the test display; the long
    // style's strands beside the head come to a little under 200 of its pixels.
    EXPECT_GT(compare(styleA, styleB).pixels, 120) << "the hair style changes the figure";

    const fs::path shots = DemoTest::shotsFolder();
    // The images go in by pointer, so no pixels are copied. Only the first element names
    // std::pair; the other two take their type from it.
    for (const auto& [name, image] : {std::pair{"body", &broad}, {"hair-a", &styleA}, {"hair-b", &styleB}}) {
        ZylEngine::IO::FileStream out;
        out.open((shots / ("demo-pages-" + std::string(name) + ".png")).string(), "wb");
        image->write(out, "png");
    }
    EXPECT_TRUE(errors->lines.empty()) << errors->lines.front();
}

} // namespace
} // namespace CreationPagesTest
