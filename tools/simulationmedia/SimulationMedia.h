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

/// The creation pages' constants, by file name under "constants/": birthplaces, occupations,
/// schools, academies, experiences, handedness, favourites, handicaps, bonuses, difficulty
/// levels and the effects of species and bloodlines (merged with the files above).
std::vector<std::pair<std::string, ZylEngine::Tools::ValueMap>> creationConstantFiles();
/// The picture of a species, bloodline or birthplace ("species", "bloodlines", "origins").
std::string creationPicturePath(const std::string& kind, const std::string& id);
/// Writes the pictures of every species, bloodline and birthplace; answers the relative paths.
std::vector<std::string> writeCreationPictures(const std::string& folder);

/// Writes every file under the folder and answers the relative paths written.
std::vector<std::string> writeAll(const std::string& folder);

/// The server's test fixture: a working folder with player and NPC templates under
/// "media/serkala/simulationobjects" (the NPC overridden in "export/simulationobjects") and a
/// save folder "save" with the scene "yastel", alice's ownership and the instances "abc", "x7",
/// a stray copy "x7.old" and a corrupt file. Answers the relative paths written.
std::vector<std::string> writeServerFixture(const std::string& folder);

} // namespace SimulationMedia
