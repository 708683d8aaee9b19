#pragma once

// The character's data media as value maps: the player template, the veskari compositor
// description and the creation constants. Every output is a pure function of the tables here
// and of the character media's own tables (parts, morphs, textures, animations).

#include <string>
#include <utility>
#include <vector>

#include "ZylEngine/Tools/ValueMap.h"

namespace SimulationMedia {

ZylEngine::Tools::ValueMap playerTemplate();
ZylEngine::Tools::ValueMap bodyCompositor();
/// The constants files, by file name under "constants/".
std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>> constantFiles();

/// Writes every file under the folder and answers the relative paths written.
std::vector<std::string> writeAll(const std::string& folder);

} // namespace SimulationMedia
