#pragma once

// Fixture constants for the creation tests, written with the engine's JSON writer into a
// constants folder of a resource source and read back by a real constants service.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace CreationFixtures {

using ConstantFiles = std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>>;

/// A small set with every rule: statistic titles A and B, a core attribute with default 95, an
/// odd number of core attributes, display-order ties and absent orders, records without their
/// optional keys, an empty table, effects of 0 and of plus and minus one half, and occupations
/// whose descriptions use the character and parent tags.
ConstantFiles smallSet();
/// A realistic set: 10 survival statistics, 8 core attributes, 20 disciplines and a species with
/// the usual tables, for benchmarks.
ConstantFiles realisticSet();

/// Writes the files under folder/fixture/constants with the engine's writer, then registers on
/// the core a new constants service read from that folder through the core's resource manager.
void installConstants(ZylEngine::Core& core, const std::filesystem::path& folder, const ConstantFiles& files);

/// A character with a real character component and a plain value compositor: a new veskari
/// named "Unnamed", female, born in "ostrel", of the druna bloodline.
ZylEngine::Tools::RefPointer<Serkala::SimulationObjectInstance> newCharacter();

} // namespace CreationFixtures
