// Step 4 of the creation window (the birthplace), the name header with its glyph column and the
// statistics panel that every page build refreshes.
#include "CreationConstants.h"
#include "CreationPages.h"
#include "DemoSupport.h"
#include "Serkala/SimulationObjectInstance.h"
#include "SerkalaCharacterDemo/CharacterStatistics.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "SerkalaCharacterDemo/CreateCharacterState.h"

namespace SerkalaCharacterDemo {

using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;
using CreationPages::guarded;

void CreateCharacterWindow::buildOriginPage()
{
    ZylGUI::ContainerWidget* page = mPages[4].get();
    page->clearChildren();
    guarded("buildOriginPage", [&] {
        const float width = page->getSize().x, height = page->getSize().y;
        const std::string current = mCharacter->getValue("character.origin").getAsString();
        auto* prompt = static_cast<ZylGUI::TextWidget*>(page->createWidget("TextWidget"));
        prompt->setPosition(0.0f, 5.0f);
        prompt->setSize(width - 60.0f, 15.0f);
        prompt->setText("Please select where your character was born:");
        auto* list = static_cast<ZylGUI::ImageListWidget*>(page->createWidget("ImageListWidget"));
        list->setPosition(0.0f, 20.0f);
        list->setSize(width, height - 20.0f);
        list->setCallback(
            new ZylGUI::MemberGuiCallback<CreateCharacterWindow>(this, &CreateCharacterWindow::onOriginSelected), "Default");

        // Mended: the descriptions are templates over the character tags; shown as stored, the
        // player read the tags themselves ("[[character.name]]") instead of the character's name.
        Serkala::TagMap tags;
        CharacterTexts::fillTextTemplateTags(*mCharacter, tags);
        // Every species is born in the veskari places.
        bool first = true;
        for (const auto& [id, value] : CreationConstants::required("species.veskari.origins").getMap()) {
            const ValueMap& record = value.getMap();
            const std::string& originId = id; // clang 14 lambdas cannot name a structured binding
            auto text = [&](const char* key) {
                auto it = record.find(key);
                if (it == record.end())
                    throw ZylEngine::Exception("The constant species.veskari.origins." + originId + " has no " + key);
                return it->second.getAsString();
            };
            const std::string title = text("title"), image = text("image");
            Serkala::TextTemplate descriptionTemplate;
            descriptionTemplate.setData(text("description"));
            std::string description;
            descriptionTemplate.parse(tags, description);
            for (const char* key : {"origin-title", "climate", "exports"})
                text(key);
            TextLineList lines;
            CharacterTexts::buildEffectLines(record, lines);
            RefPointer<ZylGUI::ImageListWidgetEntry> entry(new ZylGUI::ImageListWidgetEntry(
                title, description, image, Variant(id), id == current || (current.empty() && first), false));
            first = false;
            for (const auto& line : lines)
                entry->addLine(
                    new ZylGUI::ImageListEntryLine(line->getText(), "", line->getColor(), ZylGraphics::TextAlignLeft));
            list->addEntry(entry.get());
        }
        setNextButton(false, true);
    });
}

void CreateCharacterWindow::onOriginSelected(ZylGUI::GuiElement*, const ZylGUI::ValueList& values)
{
    if (values.size() < 2)
        return;
    mCharacter->setValue("character.origin", Variant(values[1].getAsString()));
    updateNameText();
    refreshStatistics(4);
}

void CreateCharacterWindow::updateNameText()
{
    if (!mCharacter)
        return;
    // Mended: an origin the data lack threw out of the page callback; the header keeps its text.
    guarded("updateNameText", [&] {
        const std::string name = CharacterTexts::buildFullName(*mCharacter);
        mNameText->setText(name);
        fitNameHeader(displaySize().x);
        updateNameGlyphs(name);
    });
}

void CreateCharacterWindow::updateNameGlyphs(const std::string& text)
{
    CharacterTexts::buildNameGlyphs(mGlyphWindow.get(), text, SerkalaCharacterDemo::Get().getVeskariScriptTextures(),
                                    mNameGlyphs);
}

ZylGUI::ScrollingContainerWidget* CreateCharacterWindow::getStatisticsContainer() const
{
    return dynamic_cast<ZylGUI::ScrollingContainerWidget*>(mStatisticsContainer.get());
}

void CreateCharacterWindow::computeStatistics(int step) { CharacterStatistics::computeStatistics(*mCharacter, step); }

void CreateCharacterWindow::refreshStatistics(int step)
{
    if (!mCharacter)
        return;
    // Mended: a choice the data lack (a loaded character's origin, occupation, school) threw out
    // of the page build; the character and the panel keep the previous computation's values.
    guarded("refreshStatistics", [&] {
        CharacterStatistics::refreshStatistics(*mCharacter, step, getStatisticsContainer());
    });
}

} // namespace SerkalaCharacterDemo
