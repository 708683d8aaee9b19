#pragma once

// The character's statistics: the sums of the effects of the creation choices that count at a
// step, written into the character as core attributes (0..100) and disciplines (0..10000), and
// the statistics panel that shows survival statistics, core attributes and disciplines.

#include <map>
#include <string>
#include <vector>

#include "ZylEngine/Tools/ValueMap.h"
#include "ZylGUI/ZylGUI.h"

namespace Serkala {
class SimulationObjectInstance;
}

namespace SerkalaCharacterDemo::CharacterStatistics {

/// Running sums by statistic id, in byte order of the ids.
using Sums = std::map<std::string, float>;

/// Adds a record's "core-attribute-effects" to core and its "discipline-effects" to
/// disciplines; a zero effect adds no id.
void applyChoiceEffects(const ZylEngine::Tools::ValueMap& record, Sums& core, Sums& disciplines);

/// Sums the definitions' defaults and the effects of the choices that count at the step (species
/// from 0, primary bloodline from 1, birthplace from 4, parents' occupations from 5, school and
/// academy from 6) and writes them, clamped, as "character.core-attributes." + id and
/// "character.disciplines." + id. A missing record throws before anything is written.
void computeStatistics(Serkala::SimulationObjectInstance& character, int step);

/// The ids of a definition table in display order: "order" ascending (0 when absent), ids in
/// byte order within one order.
std::vector<std::string> displayOrder(const ZylEngine::Tools::ValueMap& definitions);

/// Rebuilds the panel in the container from the character's values: the survival statistics,
/// the fixed hydration and temperature rows, the core attributes in two columns and the
/// disciplines, each statistic with its own tooltip.
void buildStatisticsPanel(ZylGUI::ScrollingContainerWidget* container,
                          const Serkala::SimulationObjectInstance& character);

/// computeStatistics, then buildStatisticsPanel; a failed computation leaves the panel as it was.
void refreshStatistics(Serkala::SimulationObjectInstance& character, int step,
                       ZylGUI::ScrollingContainerWidget* container);

/// A new tooltip widget (not attached to any window): the title in the header font, a rule, and
/// the description wrapped to 286 pixels; the caller hands it to Widget::setTooltip.
ZylGUI::Widget* buildStatisticTooltip(const std::string& title, const std::string& description);

} // namespace SerkalaCharacterDemo::CharacterStatistics
