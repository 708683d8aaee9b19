// The eighth creation page: behaviour and disposition sliders, the life experiences with the
// emotional spectrum they make, the favourite colour, handedness, favourites and fears.
#include <array>

#include "CreationPageParts.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"
#include "ZylEngine/Math/RandomGenerator.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Math::Vector2;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using namespace CreationPages;

namespace {

// Zero-based index of this page in mPages, so the eighth page is 7.
constexpr int PersonalityPage = 7;
// The bins run from 0 to 11. The factor 11 for positive experiences and the division by 11 in
// updateEmotionalSpectrum depend on this count and must change with it.
constexpr int SpectrumBins = 12;

// One slider of the page. stat is the value's name without its "character." prefix, and low and
// high are the words drawn above the two ends.
struct SliderRow {
    float y;
    const char* label;
    const char* stat;
    const char* low;
    const char* high;
};

// The rows are 40 apart because the end words stand 15 above each slider. The wider step from 300
// to 370 leaves room for the "Trust & Disposition" header at 325.
const SliderRow SliderRows[] = {
    {140.0f, "Social Disposition:", "personality.social", "Introvert", "Extrovert"},
    {180.0f, "Attitude:", "personality.attitude", "Negative", "Positive"},
    {220.0f, "Work Ethic:", "personality.work-ethic", "Lazy", "Industrious"},
    {260.0f, "Helpfulness:", "personality.helpfulness", "Selfish", "Generous"},
    {300.0f, "Respect of Law:", "personality.respect-of-law", "Lawless", "Lawful"},
    {370.0f, "Disposition toward Mages:", "disposition.mages", "Distrustful", "Trusting"},
    {410.0f, "Disposition toward Gods:", "disposition.gods", "Distrustful", "Trusting"},
    {450.0f, "Disposition toward Strangers:", "disposition.strangers", "Distrustful", "Trusting"},
};

// One select of the page: stat names the character's value, again without "character.", and table
// the species' table that supplies the entries.
struct ChoiceRow {
    float y;
    const char* label;
    const char* stat;
    const char* table;
};

// A table may serve two rows: "favorite-foods" feeds both the favourite and the disgusting food,
// and "favorite-environments" both the favourite and the feared one. The step from 895 to 955
// leaves room for the header at 920.
const ChoiceRow ChoiceRows[] = {
    {775.0f, "Handedness:", "personality.handedness", "handedness"},
    {805.0f, "Favorite Food:", "personality.favorite-food", "favorite-foods"},
    {835.0f, "Favorite Season:", "personality.favorite-season", "favorite-seasons"},
    {865.0f, "Favorite Weather:", "personality.favorite-weather", "favorite-weathers"},
    {895.0f, "Favorite Environment:", "personality.favorite-environment", "favorite-environments"},
    {955.0f, "Afraid of Creature:", "personality.feared-creature", "favorite-creatures"},
    {985.0f, "Disgusted by Food:", "personality.feared-food", "favorite-foods"},
    {1015.0f, "Feared Environment:", "personality.feared-environment", "favorite-environments"},
};

// Custom data for a control. The handlers read the stat back under this same key, which lets one
// handler serve many controls.
ValueMap statData(const std::string& stat)
{
    ValueMap data;
    data["personality-stat-id"] = Variant(stat);
    return data;
}

/// Adds the y of every point of the experience's "emotional-effect" to the bin of its x times the
/// factor. Mended: a bin outside the twelve (x = 1 of a negative experience gives 12) wrote past
/// them; such points are skipped.
void addExperience(std::array<float, SpectrumBins>& bins, const ValueMap& record, float factor)
{
    const ValueMap& effect = ZylEngine::Tools::getValueFromMap(record, "emotional-effect").getMap();
    for (const Variant& point : ZylEngine::Tools::getValueFromMap(effect, "points").getList()) {
        const Vector2& p = point.getVector2();
        // The cast cuts towards zero. An x of 0.5 falls in bin 5 with the factor 11 and in bin 6
        // with 12. A slightly negative x, such as -0.05 * 11 = -0.55, still lands in bin 0.
        const int bin = static_cast<int>(p.x * factor);
        if (bin >= 0 && bin < SpectrumBins)
            bins[size_t(bin)] += p.y;
    }
}

// Both an empty id and "none" mean that there is no experience, so no record is looked up for
// them.
bool isExperience(const std::string& id) { return !id.empty() && id != "none"; }

} // namespace

// Lays the page out at fixed heights, taking the sliders and most selects from the two row tables.
// The spectrum is drawn once the block is done, from the experiences stored in the character.
void CreateCharacterWindow::buildPersonalityPage()
{
    // While this is null, updateEmotionalSpectrum still computes the curve but hands it to no
    // widget, so the previous build's widget is not touched.
    mSpectrumWidget.release();
    ZylGUI::ScrollingContainerWidget* page = scrollingPage(mPages[PersonalityPage].get());
    guarded("buildPersonalityPage", [&] {
        const Color favorite = mCharacter->getValue("character.favorite-color").getAsColor();
        const float w = page->getSize().x;
        using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
        auto callback = [&](ZylGUI::Widget* widget, Handler handler) {
            widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), "Default");
        };
        auto select = [&](float y, const char* text) {
            label(page, 5.0f, y, w - 80.0f, 15.0f, text);
            return place<ZylGUI::SelectWidget>(page, w - 260.0f, y - 5.0f, 230.0f, 25.0f);
        };
        // Places one labelled select and fills it from a species table. raise is true for the rows
        // of ChoiceRows and false for the two experiences, whose stored value may also be "none".
        auto choice = [&](float y, const char* text, const std::string& stat, const char* table, Handler handler,
                          bool raise) {
            ZylGUI::SelectWidget* widget = select(y, text);
            widget->setCustomData(statData(stat));
            callback(widget, handler);
            // The full name is put together here: "personality.handedness" is read as
            // "character.personality.handedness".
            const std::string current = mCharacter->getValue("character." + stat).getAsString();
            const ValueMap& entries = speciesTable(*mCharacter, table);
            // Logs a stored id that the table lacks. An empty id is accepted in both kinds of row;
            // "none" is accepted for the experiences but logged for the other rows if the table
            // does not list it.
            if (entries.find(current) == entries.end() && (raise ? !current.empty() : isExperience(current)))
                logUnlisted("character." + stat, speciesTablePath(*mCharacter, table), current);
            CharacterTexts::fillSelectFromConstants(widget, entries, current, raise);
        };

        auto* note = label(page, 5.0f, 10.0f, w - 30.0f, 15.0f,
                           "Not all features presented on this page are available in this demo.");
        note->setColor(Color(1.0f, 0.8f, 0.3f, 1.0f));
        note->setFont("Italics");
        note->setHorizontalAlignment(ZylGraphics::TextAlignCenter);

        sectionHeader(page, 35.0f, "Voice Options");
        select(70.0f, "Voice:");
        sectionHeader(page, 95.0f, "Behavior");
        sectionHeader(page, 325.0f, "Trust & Disposition");
        for (const SliderRow& row : SliderRows) {
            label(page, 5.0f, row.y, w - 80.0f, 15.0f, row.label);
            auto* slider = place<ZylGUI::ScrollWidget>(page, w - 260.0f, row.y, 230.0f, 15.0f);
            // The stored value is set before the callback is attached, so that building the page
            // does not write the slider's value back to the character.
            slider->setValue(mCharacter->getValue(std::string("character.") + row.stat).getAsFloat());
            slider->setCustomData(statData(row.stat));
            callback(slider, &CreateCharacterWindow::onPersonalityValueChanged);
            // Both end words use the same box over the slider; the second is aligned to the right,
            // which puts it above the high end.
            label(page, w - 260.0f, row.y - 15.0f, 230.0f, 15.0f, row.low);
            label(page, w - 260.0f, row.y - 15.0f, 230.0f, 15.0f, row.high)
                ->setHorizontalAlignment(ZylGraphics::TextAlignRight);
        }

        sectionHeader(page, 475.0f, "Emotional Makeup");
        // The experiences have a handler of their own because a change must also redraw the
        // spectrum below them.
        choice(510.0f, "Positive Life Experience:", "personality.positive-experience", "positive-experiences",
               &CreateCharacterWindow::onExperienceSelected, false);
        choice(540.0f, "Negative Life Experience:", "personality.negative-experience", "negative-experiences",
               &CreateCharacterWindow::onExperienceSelected, false);
        label(page, 5.0f, 570.0f, w - 80.0f, 15.0f, "Initial Olvenn/Emotional Spectrum Preview:");
        mSpectrumWidget = place<Serkala::OlvennSpectrumWidget>(page, 5.0f, 585.0f, w - 35.0f, 120.0f);

        sectionHeader(page, 710.0f, "Favorites");
        label(page, 5.0f, 745.0f, w - 80.0f, 15.0f, "Favorite Color:");
        auto* color = place<ZylGUI::ColorSelectWidget>(page, w - 260.0f, 740.0f, 230.0f, 25.0f);
        color->setShowAlpha(false);
        // Set before the callback is attached, so that showing the stored colour does not store it
        // again or recolour the backdrop.
        color->setColor(favorite);
        callback(color, &CreateCharacterWindow::onFavoriteColorSelected);
        sectionHeader(page, 920.0f, "Fears & Disgusts");
        for (const ChoiceRow& row : ChoiceRows)
            choice(row.y, row.label, row.stat, row.table, &CreateCharacterWindow::onPersonalityChoiceSelected, true);
    });
    // The experience selects are filled without raising their handler, so the new widget gets its
    // first curve from this call.
    updateEmotionalSpectrum();
    page->updateScrollRange();
    mNextButton->setEnabled(true);
    mNextButton->setText("Next");
}

// Serves all the sliders. The stat in the slider's custom data decides which value is written, and
// the first callback value is stored as a float.
void CreateCharacterWindow::onPersonalityValueChanged(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    if (!widget || values.empty())
        return;
    const std::string stat =
        ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "personality-stat-id", Variant("")).getAsString();
    mCharacter->setValueClient("character." + stat, Variant(values[0].getAsFloat()), nullptr);
}

// Serves the selects of ChoiceRows and, through onExperienceSelected, the two experiences. It
// takes the second callback value, so a shorter list is ignored.
void CreateCharacterWindow::onPersonalityChoiceSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    auto* widget = dynamic_cast<ZylGUI::Widget*>(element);
    if (!widget || values.size() < 2)
        return;
    const std::string stat =
        ZylEngine::Tools::getValueFromMap(widget->getCustomData(), "personality-stat-id", Variant("")).getAsString();
    mCharacter->setValueClient("character." + stat, Variant(values[1].getAsString()), nullptr);
}

// The choice is stored first, because updateEmotionalSpectrum reads both experience ids from the
// character and would otherwise draw the former choice.
void CreateCharacterWindow::onExperienceSelected(ZylGUI::GuiElement* element, const ZylGUI::ValueList& values)
{
    onPersonalityChoiceSelected(element, values);
    updateEmotionalSpectrum();
}

// Stores the colour and also shows it at once as the background colour of the current backdrop
// scene, if there is one.
void CreateCharacterWindow::onFavoriteColorSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.empty())
        return;
    const Color color = values[0].getAsColor();
    mCharacter->setValueClient("character.favorite-color", Variant(color), nullptr);
    if (Serkala::SerkalaBackdropScene* backdrop = SerkalaCharacterDemo::Get().getCurentBackdropScene())
        backdrop->setBackgroundColor(color, 1.5f);
}

// Builds the curve in three steps: a low random level in all twelve bins, the points of the
// positive and negative experiences added on top, and the bins turned into spline points.
void CreateCharacterWindow::updateEmotionalSpectrum()
{
    guarded("updateEmotionalSpectrum", [&] {
        ZylEngine::Math::RandomGenerator random;
        // The fixed seed gives the same random levels on each call, so between two choices the
        // curve differs by the experiences alone and does not jump about.
        random.seed(15);
        const ValueMap& positive = speciesTable(*mCharacter, "positive-experiences");
        const ValueMap& negative = speciesTable(*mCharacter, "negative-experiences");
        const std::string positiveId = mCharacter->getValue("character.personality.positive-experience").getAsString();
        const std::string negativeId = mCharacter->getValue("character.personality.negative-experience").getAsString();
        std::array<float, SpectrumBins> bins{};
        for (float& bin : bins)
            bin = random.randomRange(0.0f, 0.25f);
        // The factor 11 spreads x from 0 to 1 over the bins 0 to 11, so x = 1 falls exactly in the
        // last bin.
        if (isExperience(positiveId))
            addExperience(bins, recordOf(positive, speciesTablePath(*mCharacter, "positive-experiences"), positiveId),
                          11.0f);
        // The larger factor moves some points one bin higher than for a positive experience: x =
        // 0.95 gives 11.4 and bin 11 here, but 10.45 and bin 10 with the factor 11.
        if (isExperience(negativeId))
            addExperience(bins, recordOf(negative, speciesTablePath(*mCharacter, "negative-experiences"), negativeId),
                          12.0f);
        ZylEngine::Math::Spline2 spectrum;
        // The level is the point's x and the place along the spectrum its y. Dividing by 11 puts
        // bin 0 at 0 and bin 11 at 1.
        for (int i = 0; i < SpectrumBins; ++i)
            spectrum.addPoint(Vector2(bins[size_t(i)], float(i) / 11.0f));
        if (mSpectrumWidget)
            mSpectrumWidget->setSpectrum(spectrum);
    });
}

} // namespace SerkalaCharacterDemo
