/*
 * Builds random character names from syllables. A name is one opening from the male or female
 * table followed by one or two syllables from a shared table, which is derived from the two
 * opening tables on first use. The tables are function-local statics, built once and handed out by
 * reference, so later calls only draw indices. A caller may pass its own generator, which is then
 * the only source of chance, or let the short overload make one.
 */
#include "SerkalaCharacterDemo/RandomNameGenerator.h"

#include <algorithm>

#include "ZylEngine/Math/RandomGenerator.h"
#include "ZylEngine/Tools/StringTools.h"

namespace SerkalaCharacterDemo::RandomNameGenerator {

namespace {

/// Index of a draw in [0, size]; a draw that reaches the size counts as the last row.
size_t draw(ZylEngine::Math::RandomGenerator& random, size_t size)
{
    // Cutting off the fraction gives every row an equal share: with 75 rows, 74.6 gives row 74. A
    // draw of exactly 75.0 would give 75, one past the end, and is brought back to 74. The size
    // must be at least 1, because size - 1 wraps round at 0.
    const float value = random.randomRange(0.0f, float(size));
    return std::min(static_cast<size_t>(value), size - 1);
}

} // namespace

const std::vector<std::string>& maleOpenings()
{
    static const std::vector<std::string> rows = {
        "A",   "Chau", "Chou", "Da",  "Dai", "Dau", "Di",  "Dii",  "Do",  "Doi",  "Dou",  "Dy",  "Fa",  "Fau", "Fay",
        "Fo",  "Fou",  "Ga",   "Gai", "Gau", "Go",  "Gu",  "Jay",  "Je",  "Ka",   "Kei",  "Ko",  "Kou", "Ku",  "Ky",
        "Le",  "Li",   "Lu",   "Ma",  "Mau", "Me",  "Mi",  "Mo",   "Mou", "Mu",   "My",   "Nau", "Nay", "Nii", "No",
        "Nou", "Pa",   "Pau",  "Po",  "Pou", "Ra",  "Re",  "Ri",   "Ru",  "Ry",   "Sa",   "Sai", "Si",  "So",  "Ta",
        "Tau", "Tay",  "Tii",  "Tou", "Thau", "Tho", "Thou", "Vau", "Vou", "Vu",  "Wa",   "Za",  "Zo",  "Zou", "Zu"};
    return rows;
}

const std::vector<std::string>& femaleOpenings()
{
    static const std::vector<std::string> rows = {
        "Cha", "Chau", "Chei", "Chii", "Chou", "Fa",  "Fii", "Gii", "G",    "Ja",  "J",   "Jii", "Jo",  "Joi", "Jou",
        "Jy",  "Kei",  "Kii",  "Koi",  "Ka",   "La",  "Lau", "Lei", "Li",   "Lii", "Lo",  "Lou", "Ly",  "May", "Mi",
        "Mii", "Na",   "Ny",   "Pei",  "Pii",  "Poi", "Tha", "Thai", "Thii", "Rei", "Rii", "Ro",  "Rou", "Sii", "Sou",
        "Su",  "Ti",   "Zyl",  "Vei",  "Vi",   "Vii", "Vo",  "Wai", "Wi",   "Wii", "Wo",  "Wy",  "Tou", "Zi",  "Zii",
        "Zy"};
    return rows;
}

const std::vector<std::string>& sharedSyllables()
{
    // The male openings without "A" and with Thau, Tho, Thou moved between Pou and Ra, then the
    // female openings with Thou between Rou and Sii.
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> shared;
        for (const std::string& row : maleOpenings()) {
            if (row == "A" || row == "Thau" || row == "Tho" || row == "Thou")
                continue;
            // The three syllables skipped above are put in here, just before "Ra", so each enters
            // this half once. Without the skip they would appear again at their old place.
            if (row == "Ra")
                shared.insert(shared.end(), {"Thau", "Tho", "Thou"});
            shared.push_back(row);
        }
        for (const std::string& row : femaleOpenings()) {
            if (row == "Sii")
                shared.push_back("Thou");
            shared.push_back(row);
        }
        // Syllables found in both opening tables, such as "Chau" and "Ka", are kept twice and are
        // therefore drawn twice as often. Adding, removing or moving a row changes which syllable
        // a given draw selects.
        return shared;
    }();
    return rows;
}

std::string generateRandomName(bool male)
{
    ZylEngine::Math::RandomGenerator random;
    return generateRandomName(male, random);
}

std::string generateRandomName(bool male, ZylEngine::Math::RandomGenerator& random)
{
    const std::vector<std::string>& openings = male ? maleOpenings() : femaleOpenings();
    const std::vector<std::string>& shared = sharedSyllables();
    std::string name = openings[draw(random, openings.size())];
    // The cast cuts a draw between 1 and 3 down to 1 or 2, so one and two further syllables are
    // about equally likely. A draw of exactly 3.0 also counts as 2.
    const int count = static_cast<int>(random.randomRange(1.0f, 3.0f)) >= 2 ? 2 : 1;
    for (int i = 0; i < count; ++i)
        name += shared[draw(random, shared.size())];
    // Table rows start with a capital, so the joined text is lower-cased before its first letter
    // is raised: "Chau", "Da" and "Ky" become "Chaudaky".
    return ZylEngine::Tools::CapitalizeString(ZylEngine::Tools::LowerString(name));
}

} // namespace SerkalaCharacterDemo::RandomNameGenerator
