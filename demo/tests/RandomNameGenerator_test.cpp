// Random given names: an opening syllable of the sex's table, then one or two shared syllables,
// only the first letter upper case.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "SerkalaCharacterDemo/RandomNameGenerator.h"
#include "ZylEngine/Tools/StringTools.h"

namespace {

using namespace SerkalaCharacterDemo::RandomNameGenerator;
using ZylEngine::Tools::LowerString;

/// Whether the lower-case text is exactly `count` syllables of the table, for some split.
bool splitsInto(const std::string& text, const std::vector<std::string>& table, int count)
{
    // With no syllables left to place, the split holds only if the text is used up too.
    if (count == 0)
        return text.empty();
    // A row that fits may still be the wrong one, so the search goes on when the rest can't be
    // split. "thoura" in two syllables: "Tho" leaves "ura", which is no row, then "Thou" leaves
    // "ra", which is.
    for (const std::string& row : table) {
        const std::string syllable = LowerString(row);
        if (text.compare(0, syllable.size(), syllable) == 0 && splitsInto(text.substr(syllable.size()), table, count - 1))
            return true;
    }
    return false;
}

TEST(RandomNameGenerator, SharedTableIsTheMaleTableWithoutAThenTheFemaleTableWithThou)
{
    // Order counts in this comparison. The first 74 rows, to "Zu", are the 75 male ones less "A";
    // the other 62 start at "Cha". Syllables in both halves, such as "Chau" and "Kei", appear
    // twice, so only the opening tables are checked for repeats.
    const std::vector<std::string> expected = {
        "Chau", "Chou", "Da",  "Dai",  "Dau",  "Di",  "Dii", "Do",   "Doi",  "Dou", "Dy",  "Fa",  "Fau", "Fay", "Fo",
        "Fou",  "Ga",   "Gai", "Gau",  "Go",   "Gu",  "Jay", "Je",   "Ka",   "Kei", "Ko",  "Kou", "Ku",  "Ky",  "Le",
        "Li",   "Lu",   "Ma",  "Mau",  "Me",   "Mi",  "Mo",  "Mou",  "Mu",   "My",  "Nau", "Nay", "Nii", "No",  "Nou",
        "Pa",   "Pau",  "Po",  "Pou",  "Thau", "Tho", "Thou", "Ra",  "Re",   "Ri",  "Ru",  "Ry",  "Sa",  "Sai", "Si",
        "So",   "Ta",   "Tau", "Tay",  "Tii",  "Tou", "Vau", "Vou",  "Vu",   "Wa",  "Za",  "Zo",  "Zou", "Zu",  "Cha",
        "Chau", "Chei", "Chii", "Chou", "Fa",  "Fii", "Gii", "G",    "Ja",   "J",   "Jii", "Jo",  "Joi", "Jou", "Jy",
        "Kei",  "Kii",  "Koi", "Ka",   "La",   "Lau", "Lei", "Li",   "Lii",  "Lo",  "Lou", "Ly",  "May", "Mi",  "Mii",
        "Na",   "Ny",   "Pei", "Pii",  "Poi",  "Tha", "Thai", "Thii", "Rei", "Rii", "Ro",  "Rou", "Thou", "Sii", "Sou",
        "Su",   "Ti",   "Zyl", "Vei",  "Vi",   "Vii", "Vo",  "Wai",  "Wi",   "Wii", "Wo",  "Wy",  "Tou", "Zi",  "Zii",
        "Zy"};
    EXPECT_EQ(sharedSyllables(), expected);
    EXPECT_EQ(maleOpenings().size(), 75u);
    EXPECT_EQ(femaleOpenings().size(), 61u);
    for (const auto* table : {&maleOpenings(), &femaleOpenings()})
        EXPECT_EQ(std::set<std::string>(table->begin(), table->end()).size(), table->size()) << "no repeated rows";
}

TEST(RandomNameGenerator, NamesAreAnOpeningOfTheSexAndOneOrTwoSharedSyllables)
{
    for (bool male : {true, false}) {
        SCOPED_TRACE(male ? "male" : "female");
        const std::vector<std::string>& openings = male ? maleOpenings() : femaleOpenings();
        std::set<size_t> syllableCounts;
        std::set<std::string> distinct;
        for (int i = 0; i < 1000; ++i) {
            const std::string name = generateRandomName(male);
            distinct.insert(name);
            // The shortest name is a one-letter opening with "G" or "J" after it, 2 letters; the
            // longest is three syllables of four, 12.
            ASSERT_GE(name.size(), 2u);
            ASSERT_LE(name.size(), 12u);
            // The cast matters because isupper is undefined for negative char values.
            ASSERT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
            ASSERT_EQ(name.substr(1), LowerString(name.substr(1))) << name;
            const std::string lower = LowerString(name);
            bool found = false;
            // One opening can be the start of another, as with "Tho" and "Thou", so the search
            // doesn't stop at the first that fits.
            for (const std::string& opening : openings) {
                const std::string first = LowerString(opening);
                if (lower.compare(0, first.size(), first) != 0)
                    continue;
                for (int count : {1, 2})
                    if (splitsInto(lower.substr(first.size()), sharedSyllables(), count)) {
                        found = true;
                        syllableCounts.insert(count);
                    }
            }
            ASSERT_TRUE(found) << name;
        }
        // Both lengths must turn up among the 1000 names of each sex.
        EXPECT_EQ(syllableCounts, (std::set<size_t>{1, 2}));
        // If every call began the same sequence, the set would hold a single name. Half of 1000
        // leaves ample room for chance repeats.
        EXPECT_GT(distinct.size(), 500u) << "each call starts its own sequence";
    }
}

} // namespace
