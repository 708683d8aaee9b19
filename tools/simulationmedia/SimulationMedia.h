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

/// The server's test fixture: a working folder with player and NPC templates under
/// "media/serkala/simulationobjects" (the NPC overridden in "export/simulationobjects") and a
/// save folder "save" with the scene "yastel", alice's ownership and the instances "abc", "x7",
/// a stray copy "x7.old" and a corrupt file. Answers the relative paths written.
std::vector<std::string> writeServerFixture(const std::string& folder);

} // namespace SimulationMedia
