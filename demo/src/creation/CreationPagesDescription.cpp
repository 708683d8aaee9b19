// The last creation page: a brief description (which the game data can compose) and a quote,
// each with a counter of its characters. Next reads "Save" here.
#include "CreationPageParts.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Math::Color;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using namespace CreationPages;

namespace {

// Zero-based index into mPages, so the tenth page. The two limits below count what
// std::string::size() reports, and each is used both for its entry's maximum and for its counter.
constexpr int DescriptionPage = 9;
constexpr int DescriptionLimit = 300;
constexpr int QuoteLimit = 200;

void setUpTextBlock(ZylGUI::TextEntryWidget* entry, int limit)
{
    entry->setMaxCharacters(limit);
    entry->setMultiLine(true);
    entry->setScrollable(true);
    entry->setEnableReturn(true);
    entry->setWrap(true);
}

// The starting "0 of" text is a placeholder; buildDescriptionPage calls the update methods once
// both entries are filled, which puts in the real count.
ZylGUI::TextWidget* counter(ZylGUI::ContainerWidget* page, float y, int limit)
{
    auto* widget = label(page, 5.0f, y, page->getSize().x - 10.0f, 15.0f, "0 of " + std::to_string(limit) + " Characters");
    widget->setHorizontalAlignment(ZylGraphics::TextAlignRight);
    return widget;
}

/// The counter reads "n of limit Characters", orange from nine tenths of the limit, red at it.
void updateCounter(ZylGUI::TextEntryWidget* entry, ZylGUI::TextWidget* text, int limit)
{
    // Either pointer may be null: generateDescription reaches this while the page is still being
    // built and its entry and counter are released.
    if (!entry || !text)
        return;
    const int n = int(entry->getText().size());
    text->setText(std::to_string(n) + " of " + std::to_string(limit) + " Characters");
    // Red is tested first because a full text also passes the orange test. The orange bound is
    // whole-number arithmetic: 300 * 9 / 10 is 270 and 200 * 9 / 10 is 180, so a description turns
    // orange at 270 characters and red at 300.
    if (n >= limit)
        text->setColor(Color(1.0f, 0.25f, 0.25f, 1.0f));
    else if (n >= limit * 9 / 10)
        text->setColor(Color(1.0f, 0.75f, 0.25f, 1.0f));
    else
        text->setColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
}

} // namespace

void CreateCharacterWindow::buildDescriptionPage()
{
    // The members must let go of the previous build's widgets before the page is cleared. The loop
    // goes over the members' addresses, so release acts on the members themselves and not on
    // copies.
    for (auto* entry : {&mDescriptionEntry, &mQuoteEntry})
        entry->release();
    for (auto* text : {&mDescriptionCounter, &mQuoteCounter})
        text->release();
    ZylGUI::ContainerWidget* page = mPages[DescriptionPage].get();
    page->clearChildren();
    std::string description = mCharacter->getValue("character.description").getAsString();
    const std::string quote = mCharacter->getValue("character.quote").getAsString();
    // Only an empty description is composed, so text the player has written survives a rebuild of
    // the page. A description that was erased is composed anew on the next build. It is read again
    // afterwards because generateDescription writes to the character and returns nothing; if that
    // work fails, the entry starts empty.
    if (description.empty()) {
        generateDescription();
        description = mCharacter->getValue("character.description").getAsString();
    }
    const float w = page->getSize().x;
    using Handler = void (CreateCharacterWindow::*)(ZylGUI::GuiElement*, const ZylGUI::ValueList&);
    auto callback = [&](ZylGUI::Widget* widget, Handler handler) {
        widget->setCallback(new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, handler), "Default");
    };
    label(page, 5.0f, 25.0f, w - 10.0f, 15.0f, "Brief Character Description:");
    auto* generate = place<ZylGUI::ButtonWidget>(page, w - 85.0f, 15.0f, 80.0f, 25.0f);
    generate->setText("Generate");
    callback(generate, &CreateCharacterWindow::onGenerateDescription);
    mDescriptionEntry = place<ZylGUI::TextEntryWidget>(page, 5.0f, 45.0f, w - 10.0f, 120.0f);
    setUpTextBlock(mDescriptionEntry.get(), DescriptionLimit);
    // The stored text goes in before the handler is attached, so filling the entry here does not
    // run onDescriptionChanged.
    mDescriptionEntry->setText(description);
    callback(mDescriptionEntry.get(), &CreateCharacterWindow::onDescriptionChanged);
    mDescriptionCounter = counter(page, 170.0f, DescriptionLimit);

    label(page, 5.0f, 200.0f, w - 10.0f, 15.0f, "Character Quote:");
    mQuoteEntry = place<ZylGUI::TextEntryWidget>(page, 5.0f, 220.0f, w - 10.0f, 120.0f);
    setUpTextBlock(mQuoteEntry.get(), DescriptionLimit);
    mQuoteEntry->setText(quote);
    callback(mQuoteEntry.get(), &CreateCharacterWindow::onQuoteChanged);
    mQuoteEntry->setMaxCharacters(QuoteLimit);
    mQuoteCounter = counter(page, 345.0f, QuoteLimit);

    // Both entries and both counters exist from here on, so the counts and colours can follow the
    // loaded texts.
    updateDescriptionCounter();
    updateQuoteCounter();
    // The button is shared by the pages, so its text and state are set on each build;
    // buildDifficultyPage puts "Next" back. Neither text is required, hence it is enabled without
    // a condition.
    mNextButton->setText("Save");
    mNextButton->setEnabled(true);
}

void CreateCharacterWindow::onGenerateDescription(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    generateDescription();
    if (mDescriptionEntry)
        mDescriptionEntry->setText(mCharacter->getValue("character.description").getAsString());
}

// Each reported change is written straight to the character, so the page needs no separate step
// that collects its texts.
void CreateCharacterWindow::onDescriptionChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mDescriptionEntry)
        return;
    mCharacter->setValueClient("character.description", Variant(mDescriptionEntry->getText()), nullptr);
    updateDescriptionCounter();
}

void CreateCharacterWindow::onQuoteChanged(ZylGUI::GuiElement*, const ZylGUI::ValueList&)
{
    if (!mQuoteEntry)
        return;
    mCharacter->setValueClient("character.quote", Variant(mQuoteEntry->getText()), nullptr);
    updateQuoteCounter();
}

// Composes the species' brief text and the strongest discipline's text from the character's tags.
// The result is stored only after every lookup has succeeded, so a missing constant is logged by
// guarded and leaves the previous description in place.
void CreateCharacterWindow::generateDescription()
{
    guarded("generateDescription", [&] {
        Serkala::TagMap tags;
        CharacterTexts::fillTextTemplateTags(*mCharacter, tags);
        Serkala::TextTemplate flavor;
        flavor.setData(CreationConstants::required(speciesTablePath(*mCharacter, "brief-flavor-text")).getAsString());
        std::string description;
        flavor.parse(tags, description);

        // The strongest discipline; the first id wins a tie, and any value above -1 counts.
        float best = -1.0f;
        std::string bestId;
        const ValueMap& disciplines = CreationConstants::required("disciplines").getMap();
        // The strict comparison keeps the earlier id on a tie: with values 3, 5 and 5 the second
        // wins. Since the start is -1, a character whose disciplines are all 0 still gets the
        // first one's text.
        for (const auto& [id, record] : disciplines) {
            const float value = mCharacter->getValue("character.disciplines." + id).getAsFloat();
            if (value > best) {
                best = value;
                bestId = id;
            }
        }
        // The id stays empty when the table has no entries or no value exceeds -1; the description
        // is then the species' text alone.
        if (!bestId.empty()) {
            const ValueMap& record = recordOf(disciplines, "disciplines", bestId);
            flavor.setData(ZylEngine::Tools::getValueFromMap(record, "brief-flavor-text").getAsString());
            std::string text;
            flavor.parse(tags, text);
            // The blank line between the paragraphs takes four characters of the limit: 180 + 4 +
            // 150 makes 334, which is cut to 300 below.
            description += "\r\n\r\n" + text;
        }
        // Mended: the composed text was stored whole, longer than the entry lets a player type
        // and than the counter allows; it is cut at the limit.
        if (description.size() > size_t(DescriptionLimit))
            description.resize(size_t(DescriptionLimit));
        mCharacter->setValueClient("character.description", Variant(description), nullptr);
        updateDescriptionCounter();
    });
}

void CreateCharacterWindow::updateDescriptionCounter()
{
    updateCounter(mDescriptionEntry.get(), mDescriptionCounter.get(), DescriptionLimit);
}

void CreateCharacterWindow::updateQuoteCounter() { updateCounter(mQuoteEntry.get(), mQuoteCounter.get(), QuoteLimit); }

} // namespace SerkalaCharacterDemo
