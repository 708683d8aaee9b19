// The creation pages of personality, difficulty and description (steps 7 to 9): the spectrum from
// its seed and the experiences, the sliders and the favourite colour the backdrop fades to, bonus
// points that hold the player, and the description composed, cut at its limit and counted.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ZylEngine/Math/RandomGenerator.h"
#include "support/CreationPagesFixture.h"

namespace CreationPagesTest {
namespace {

// These tests walk the wizard to a late step and check what its widgets show against what the
// character stores. Extra constants are added before walkTo when a page has to list them. The
// expected numbers are worked out in the tests, such as the spectrum from an equally seeded
// generator or the point balance after each tick. Colours are compared with a tolerance of 1e-5
// per channel, alpha included, since they may pass through float arithmetic.
bool sameColor(const Color& a, const Color& b)
{
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f && std::abs(a.b - b.b) < 1e-5f &&
           std::abs(a.a - b.a) < 1e-5f;
}

/// An experience whose "emotional-effect" holds the points.
Variant experience(std::initializer_list<Vector2> points)
{
    ValueList list;
    for (const Vector2& point : points)
        list.push_back(Variant(point));
    // One point (0.5, 1) becomes a map with the title "Edge" and, under "emotional-effect", a
    // "points" list holding that vector. The x places the point along the spectrum and the y is
    // the amount it adds.
    return map({{"title", Variant("Edge")}, {"emotional-effect", map({{"points", Variant(list)}})}});
}

TEST_F(CreationPages, TheSpectrumStartsFromSeedFifteenAndEachExperienceAddsToItsOwnBins)
{
    // Experiences with a point at x 0.5, and a negative one at x 1, which falls past the last bin.
    addConstants({{"species",
                   map({{"veskari", map({{"positive-experiences", map({{"edge", experience({Vector2(0.5f, 1.0f)})}})},
                                         {"negative-experiences",
                                          map({{"edge", experience({Vector2(0.5f, 1.0f), Vector2(1.0f, 5.0f)})}})}})}})}});
    walkTo(7);
    // The expected bins come from a generator with the same seed, drawn once per bin in ascending
    // order. An extra draw or another order in the window would shift the values and fail the
    // first curve.
    ZylEngine::Math::RandomGenerator random(15);
    std::array<float, 12> base{};
    for (float& bin : base)
        bin = random.randomRange(0.0f, 0.25f);
    auto expectCurve = [&](std::array<float, 12> expected, const char* what) {
        // The points are fetched anew on each call, as the curve changes with the choices made in
        // between. A wrong count leaves this lambda early, before the loop would index past the
        // end.
        const std::vector<Vector2>& points = window->getSpectrumWidget()->getSpectrum().getPointList();
        ASSERT_EQ(points.size(), 12u) << what;
        for (size_t i = 0; i < 12; ++i) {
            // The curve is stored on its side: x holds the bin's amount and y its place from 0 to
            // 1. Bin 0 lies at y 0 and bin 11 at y 1, hence the division by 11.
            EXPECT_FLOAT_EQ(points[i].x, expected[i]) << what << " bin " << i;
            EXPECT_FLOAT_EQ(points[i].y, float(i) / 11.0f) << what << " bin " << i;
        }
    };
    expectCurve(base, "no experience");
    auto select = [&](const std::string& stat) -> ZylGUI::SelectWidget* {
        // The widgets are searched on every call. Those without a stat id give the empty default
        // and are passed over instead of throwing.
        for (ZylGUI::Widget* widget : find(window->getPage(7), "SelectWidget"))
            if (ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "personality-stat-id", Variant(""))
                    .getAsString() == stat)
                return static_cast<ZylGUI::SelectWidget*>(widget);
        return nullptr;
    };
    std::array<float, 12> positive = base;
    // The positive point at 0.5 belongs in bin 5 of the twelve, while the negative one at the same
    // x is expected in bin 6.
    positive[5] += 1.0f;
    choose(select("personality.positive-experience"), "edge");
    EXPECT_EQ(value("character.personality.positive-experience"), "edge");
    expectCurve(positive, "positive at 0.5");
    std::array<float, 12> both = positive;
    // Only bin 6 changes. The second negative point, at x 1 with amount 5, must leave no trace,
    // not even in bin 11.
    both[6] += 1.0f;
    choose(select("personality.negative-experience"), "edge");
    expectCurve(both, "negative at 0.5 and 1");
    // Deselecting and choosing again shows that the curve is worked out afresh from the seeded
    // base. If each choice were added on top of the last curve, bin 5 would end at base plus 2.
    choose(select("personality.positive-experience"), "none");
    choose(select("personality.positive-experience"), "edge");
    expectCurve(both, "the same choices again");

    // A dragged slider writes its value; the build stored what the other selects show.
    std::vector<ZylGUI::Widget*> sliders = find(window->getPage(7), "ScrollWidget");
    ASSERT_EQ(sliders.size(), 8u);
    auto* social = static_cast<ZylGUI::ScrollWidget*>(sliders[0]);
    EXPECT_FLOAT_EQ(social->getValue(), 0.5f);
    dragToEnd(social, true);
    EXPECT_FLOAT_EQ(social->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(character->getValue("character.personality.social").getAsFloat(), 1.0f);
    EXPECT_EQ(value("character.personality.favorite-food"), "fish");

    // The favourite colour is stored and the backdrop fades to it.
    std::vector<ZylGUI::Widget*> colors = find(window->getPage(7), "ColorSelectWidget");
    ASSERT_EQ(colors.size(), 1u);
    // The handler is called directly with a list holding just the colour, which takes the place of
    // the selection event.
    window->onFavoriteColorSelected(colors[0], ValueList{Variant(Color(0.0f, 1.0f, 0.0f, 1.0f))});
    EXPECT_TRUE(sameColor(character->getValue("character.favorite-color").getAsColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
    Serkala::SerkalaBackdropScene* backdrop = app->getCurentBackdropScene();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(sameColor(backdrop->getBackgroundTargetColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
    // The two steps straddle the end of the fade: 1.4 seconds is still within it and 1.4 + 0.2 =
    // 1.6 is past it. The current colour is compared only after that, once it has reached the
    // target.
    frames(1, 1.4f);
    EXPECT_TRUE(backdrop->getFading()) << "the fade takes 1.5 seconds";
    frames(1, 0.2f);
    EXPECT_FALSE(backdrop->getFading());
    EXPECT_TRUE(sameColor(backdrop->getCurrentBackgroundColor(), Color(0.0f, 1.0f, 0.0f, 1.0f)));
}

TEST_F(CreationPages, BonusesBeyondThePointsHoldThePlayerOnTheDifficultyPage)
{
    // A level and a bonus without their optional keys.
    addConstants({{"difficulty-levels", map({{"plain", map({{"title", Variant("Plain")},
                                                            {"description", Variant("[[character.name]] walks.")}})}})},
                  {"species", map({{"veskari", map({{"bonuses", map({{"zz-free", map({{"title", Variant("Free")}})}})}})}})}});
    // The constants above must be added before the walk, so that the difficulty page lists the
    // extra level and bonus when it is reached.
    walkTo(8);
    ZylGUI::TextWidget* points = window->getBonusPointsText();
    EXPECT_EQ(points->getText(), "1") << "\"normal\" grants one point";
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(window->getDifficultyDescription()->getLineCount(), 4u);

    std::vector<ZylGUI::Widget*> lists = find(window->getPage(8), "CheckListWidget");
    ASSERT_EQ(lists.size(), 2u);
    auto* handicapList = static_cast<ZylGUI::CheckListWidget*>(lists[0]);
    auto* bonusList = static_cast<ZylGUI::CheckListWidget*>(lists[1]);
    const ValueMap& bonuses = constants().getConstant("species.veskari.bonuses").getMap();
    const ValueMap& handicaps = constants().getConstant("species.veskari.handicaps").getMap();
    check(bonusList, tableRow(bonuses, "quick-learner"));
    // "quick-learner" costs two, so the single point becomes -1. A negative balance turns the
    // number reddish and locks the way forward in three places: the Next button, the maximum step
    // and the progress label of step 9.
    EXPECT_EQ(points->getText(), "-1");
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 0.5f, 0.5f, 1.0f)));
    EXPECT_FALSE(window->getNextButton()->getEnabled());
    EXPECT_EQ(window->getMaxStep(), 8);
    EXPECT_FALSE(state->getProgressWindow()->getLabel(9)->getEnabled());
    check(bonusList, tableRow(bonuses, "keen-nose"));
    // "keen-nose" costs one more, from -1 to -2, so bonuses can still be ticked while the balance
    // is negative.
    EXPECT_EQ(points->getText(), "-2");
    // A second check on the same row unticks it and gives back its two points, from -2 to 0. Zero
    // is enough to go on.
    check(bonusList, tableRow(bonuses, "quick-learner"));
    EXPECT_EQ(points->getText(), "0");
    EXPECT_TRUE(sameColor(points->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(window->getNextButton()->getEnabled());
    EXPECT_EQ(window->getMaxStep(), 8) << "the limit stays";
    // The type is asserted before getList, and the size before chosen[0]. The stored list must
    // hold what is ticked now, without the bonus that was taken back.
    ASSERT_EQ(character->getValue("character.bonuses").getType(), Variant::ValueType::List);
    const ValueList chosen = character->getValue("character.bonuses").getList();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].getAsString(), "keen-nose");

    // A handicap earns its points; another level recounts with the options kept.
    check(handicapList, tableRow(handicaps, "fear-of-water"));
    // The handicap is worth three: 0 + 3.
    EXPECT_EQ(points->getText(), "3");
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(8), "SelectWidget").at(0)), "hard");
    EXPECT_EQ(value("character.difficulty"), "hard");
    // "hard" grants no point where "normal" granted one, so the same ticks now add up to 0 + 3 - 1
    // = 2.
    EXPECT_EQ(points->getText(), "2");
    choose(static_cast<ZylGUI::SelectWidget*>(find(window->getPage(8), "SelectWidget").at(0)), "plain");
    EXPECT_EQ(points->getText(), "3") << "a level without bonus points grants one";
    EXPECT_EQ(window->getDifficultyDescription()->getLineCount(), 4u);
    check(bonusList, tableRow(constants().getConstant("species.veskari.bonuses").getMap(), "zz-free"));
    EXPECT_EQ(points->getText(), "3") << "a bonus without points costs nothing";
    next();
    // The maximum step rises on moving to the next page, not when the balance recovers; it was
    // still 8 after the points had returned to 0.
    EXPECT_EQ(window->getMaxStep(), 9);
}

TEST_F(CreationPages, TheDescriptionIsComposedOnceCutAtTheLimitAndCounted)
{
    walkTo(9);
    EXPECT_EQ(window->getNextButton()->getText(), "Save");
    const std::string generated = value("character.description");
    EXPECT_NE(generated.find("Ilsa"), std::string::npos) << generated;
    // The entry and the stored value must agree right after the page is reached, before anything
    // is typed or generated.
    EXPECT_EQ(window->getDescriptionEntry()->getText(), generated);
    std::vector<ZylGUI::Widget*> generate;
    for (ZylGUI::Widget* button : find(window->getPage(9), "ButtonWidget"))
        if (button->getText() == "Generate")
            generate.push_back(button);
    ASSERT_EQ(generate.size(), 1u);
    // Clearing the entry writes the empty text through to the character, so the clicks that follow
    // start from nothing.
    clear(window->getDescriptionEntry());
    EXPECT_EQ(value("character.description"), "");
    click(generate[0]);
    // The second click shows that the text is replaced rather than appended, and that it comes out
    // the same each time.
    click(generate[0]);
    EXPECT_EQ(window->getDescriptionEntry()->getText(), generated) << "Generate draws nothing at random";

    // Below the warning range the counter has a fully transparent colour, so it is not seen
    // although its text is kept up to date.
    const Color none(0.0f, 0.0f, 0.0f, 0.0f), orange(1.0f, 0.75f, 0.25f, 1.0f), red(1.0f, 0.25f, 0.25f, 1.0f);
    // Each warning is tested at its edge. The description turns orange at 270 of 300 and red at
    // 300; the quote turns orange at 180 of 200 and red at 200. The lengths 269, 299 and 179 pin
    // the last value before a change.
    const struct {
        bool quote;
        int length;
        Color color;
    } counts[] = {{false, 269, none}, {false, 270, orange}, {false, 299, orange}, {false, 300, red},
                  {true, 179, none},  {true, 180, orange},  {true, 200, red}};
    for (const auto& c : counts) {
        ZylGUI::TextEntryWidget* entry = c.quote ? window->getQuoteEntry() : window->getDescriptionEntry();
        ZylGUI::TextWidget* counter = c.quote ? window->getQuoteCounter() : window->getDescriptionCounter();
        // The entry is emptied first because type adds to what is there, and the rows would
        // otherwise build on each other.
        clear(entry);
        type(entry, std::string(size_t(c.length), 'a'));
        EXPECT_EQ(counter->getText(), std::to_string(c.length) + (c.quote ? " of 200 Characters" : " of 300 Characters"));
        EXPECT_TRUE(sameColor(counter->getColor(), c.color)) << c.length;
    }
    // The last row of the table left the quote at exactly 200 characters, so these four must be
    // refused. Adding a shorter row after it would change what this checks.
    type(window->getQuoteEntry(), "more");
    EXPECT_EQ(value("character.quote").size(), 200u) << "the quote takes 200 at most";

    // A composed text longer than the limit is cut there.
    addConstants({{"disciplines", map({{"zz-long", map({{"title", Variant("Long")},
                                                        {"brief-flavor-text", Variant(std::string(400, 'z'))}})}})}});
    // The discipline needs both its constant and a value in the character before Generate is
    // clicked. Its flavour text of 400 characters alone exceeds the limit of 300, whatever else is
    // composed around it.
    character->setValue("character.disciplines.zz-long", Variant(50000.0f));
    click(generate[0]);
    EXPECT_EQ(value("character.description").size(), 300u);
    EXPECT_EQ(window->getDescriptionCounter()->getText(), "300 of 300 Characters");
}

} // namespace
} // namespace CreationPagesTest
