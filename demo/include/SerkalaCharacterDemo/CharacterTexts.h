#pragma once

// The texts the creation pages share: the character tags of the game data's text templates, the
// coloured effect lines of a choice, choice lists in display order, the parents' occupation
// panes, the name header and the column of glyphs that spells it.

#include <list>
#include <string>
#include <vector>

#include "Serkala/TextTemplate.h"
#include "SerkalaCore/SerkalaCore.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo {

using TextLineList = std::list<ZylEngine::Tools::RefPointer<ZylGUI::TextLinesWidget::TextLine>>;
using GlyphWidgetList = std::list<ZylEngine::Tools::RefPointer<ZylGUI::ImageWidget>>;

namespace CharacterTexts {

/// Sets the fourteen character tags from the character's values: name, pronouns (the male forms
/// only for the exact sex "male"), species, bloodlines and birthplace capitalised, sex, whether
/// the bloodlines match, and the parents' names.
void fillTextTemplateTags(const Serkala::SimulationObjectInstance& character, Serkala::TagMap& tags);

/// Appends the lines of what the record adds to a character, in the fixed order survival
/// statistics, core attributes, disciplines available, disciplines, skills, inventory items,
/// lexicon entries; a kind with nothing to show adds no line. Statistic titles come from the
/// constants "survival-statistics", "core-attributes" and "disciplines" ("???" when absent).
void buildEffectLines(const ZylEngine::Tools::ValueMap& record, TextLineList& lines);

/// Fills the select with the table's records ordered by "display-order" (100 when absent), ids
/// ascending within one order, titled by "title" ("???" when absent), and selects the entry of
/// selectedId, or the first when the table lacks it.
void fillSelectFromConstants(ZylGUI::SelectWidget* select, const ZylEngine::Tools::ValueMap& table,
                             const std::string& selectedId, bool raise);

enum class Parent { Father, Mother };

/// The occupation record's "description" expanded with the character tags and the parent's own
/// tags ("parent", "parent.name", the parent's pronouns).
std::string occupationDescription(const Serkala::SimulationObjectInstance& character, Parent parent,
                                  const ZylEngine::Tools::ValueMap& occupation);

/// Refills a parent's occupation pane: the selected occupation's description expanded with the
/// character tags and the parent's own tags, then the occupation's effect lines. The pane stays
/// empty while nothing is selected.
void fillOccupationDescription(const Serkala::SimulationObjectInstance& character, Parent parent,
                               ZylGUI::SelectWidget* select, ZylGUI::TextLinesWidget* pane);

/// The name header: "character.name", " da'" and the capitalised "origin-title" of the
/// character's origin in "species.veskari.origins". Throws when the origin or its title is missing.
std::string buildFullName(const Serkala::SimulationObjectInstance& character);

/// Rebuilds the glyph column of the text in the window: the old glyph widgets are detached, the
/// text is split into glyph keys (longest key first, spaces kept, characters without a glyph
/// dropped) and each glyph becomes an image at a quarter of its texture's size, from the top
/// down at x 30; a space advances 10. Nothing is shown while any glyph's texture is still loading.
void buildNameGlyphs(ZylGUI::Window* window, const std::string& text, const Serkala::SerkalaCore::GlyphTable& table,
                     GlyphWidgetList& glyphs);

} // namespace CharacterTexts

} // namespace SerkalaCharacterDemo
