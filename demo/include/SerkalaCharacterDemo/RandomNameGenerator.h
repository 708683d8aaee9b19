#pragma once

// Given names in the style of the game world: an opening syllable by sex, then one or two
// syllables from a table both sexes share.

#include <string>
#include <vector>

namespace ZylEngine::Math {
class RandomGenerator;
}

namespace SerkalaCharacterDemo::RandomNameGenerator {

const std::vector<std::string>& maleOpenings();
const std::vector<std::string>& femaleOpenings();
const std::vector<std::string>& sharedSyllables();

/// A name from a new generator seeded by the high-resolution clock.
std::string generateRandomName(bool male);
/// The same draws from the given generator: opening index, count (1 or 2), then the shared
/// indices; the name is lower-cased and its first letter upper-cased.
std::string generateRandomName(bool male, ZylEngine::Math::RandomGenerator& random);

} // namespace SerkalaCharacterDemo::RandomNameGenerator
