// The creation data the build generates, read back through a real constants service over the
// generated media: the tables the pages need, a picture for every species, bloodline and
// birthplace, templates that name only the character's and parents' tags, and statistics that
// sum over the whole data.
#include <gtest/gtest.h>

#include <set>

#include "CreationFixtures.h"
#include "GuiTestSupport.h"
#include "SerkalaCharacterDemo/CharacterStatistics.h"
#include "SerkalaCharacterDemo/CharacterTexts.h"
#include "ZylEngine/Services/ConstantsService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Render/Texture.h"

namespace {

using namespace SerkalaCharacterDemo;
using GuiTest::RefPointer;
using GuiTest::ValueMap;
using GuiTest::Variant;

// Loads the generated constants into a service registered with a test environment and checks them
// from two sides. Some tests read the tables directly through table(), looking for required ids,
// non-empty texts, loadable pictures and known template tags. Others pass the same records through
// CharacterTexts and CharacterStatistics with a character from CreationFixtures, so a record that
// is present but cannot be used still fails. SetUp gives each test its own environment and
// service, and it must run before table() is called.
class CreationMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        constants = new ZylEngine::Services::ConstantsService();
        env.core().addService("ConstantsService", constants);
        constants->initialize("constants");
    }

    const ValueMap& table(const std::string& name) const { return constants->getConstant(name).getMap(); }

    GuiTest::GuiEnvironment env;
    ZylEngine::Services::ConstantsService* constants = nullptr;
};

TEST_F(CreationMedia, TablesHoldWhatTheNewCharacterAndThePagesNeed)
{
    const ValueMap& origins = table("species.veskari.origins");
    ASSERT_GE(origins.size(), 3u);
    EXPECT_EQ(origins.at("ostrel").getMap().at("origin-title").getString(), "Quessan");
    for (const auto& [id, origin] : origins)
        for (const char* key : {"title", "description", "image", "origin-title", "climate", "exports"})
            EXPECT_FALSE(ZylEngine::Tools::getValueFromMap(origin.getMap(), key).getAsString().empty()) << id << " " << key;

    struct Required {
        const char* table;
        std::vector<const char*> ids;
    };
    // count() on a map is 0 or 1, so 1 means the id is present. Tables may hold more ids than are
    // listed here; only the loss or renaming of a listed one fails.
    for (const Required& r : {Required{"species", {"veskari", "tovvi", "malquo"}},
                              Required{"species.veskari.positive-experiences", {"none"}},
                              Required{"species.veskari.negative-experiences", {"none"}},
                              Required{"species.veskari.handedness", {"right"}},
                              Required{"species.veskari.favorite-foods", {"fish", "nelbi-meat"}},
                              Required{"species.veskari.favorite-seasons", {"summer"}},
                              Required{"species.veskari.favorite-weathers", {"sunny"}},
                              Required{"species.veskari.favorite-environments", {"buildings", "caves"}},
                              Required{"species.veskari.favorite-creatures", {"vappa"}},
                              Required{"difficulty-levels", {"normal"}}}) {
        for (const char* id : r.ids)
            EXPECT_EQ(table(r.table).count(id), 1u) << r.table << " " << id;
    }
    for (const char* name : {"species.veskari.parent-occupations", "species.veskari.schools",
                             "species.veskari.academies", "species.veskari.handicaps", "species.veskari.bonuses"}) {
        // An empty table would make the loop below pass without checking a single record, so it
        // stops the test first.
        ASSERT_FALSE(table(name).empty()) << name;
        for (const auto& [id, record] : table(name))
            EXPECT_FALSE(record.getMap().at("title").getString().empty()) << name << " " << id;
    }
    // Every experience but "none" has spectrum points whose x keeps both bins inside the twelve.
    for (const char* name : {"species.veskari.positive-experiences", "species.veskari.negative-experiences"})
        for (const auto& [id, record] : table(name)) {
            if (id == "none")
                continue;
            const auto& points = ZylEngine::Tools::getValueFromMap(record.getMap(), "emotional-effect.points").getList();
            ASSERT_FALSE(points.empty()) << id;
            for (const Variant& point : points) {
                EXPECT_GE(point.getVector2().x, 0.0f) << id;
                EXPECT_LT(point.getVector2().x, 0.9f) << id;
            }
        }
}

TEST_F(CreationMedia, EverySpeciesBloodlineAndBirthplaceHasAPicture)
{
    std::vector<std::string> images;
    for (const auto& [id, species] : table("species"))
        images.push_back(ZylEngine::Tools::getValueFromMap(species.getMap(), "image").getAsString());
    for (const char* name : {"species.veskari.bloodlines", "species.veskari.origins"})
        for (const auto& [id, record] : table(name))
            images.push_back(ZylEngine::Tools::getValueFromMap(record.getMap(), "image").getAsString());
    // Three species, three bloodlines and three origins make nine. The count is exact, so adding a
    // record to any of these tables means changing this sum, although the first test asks only for
    // at least three origins.
    EXPECT_EQ(images.size(), 3u + 3u + 3u);
    auto& resources =
        dynamic_cast<ZylEngine::Services::ResourceManager&>(*env.core().getService("ResourceManager"));
    for (const std::string& image : images) {
        SCOPED_TRACE(image);
        // The pointer cast gives null for a resource of another type, so the assertion below
        // catches that as well as a null resource, before the size is read.
        RefPointer<ZylGraphics::Texture> texture(
            dynamic_cast<ZylGraphics::Texture*>(resources.getFileResource("Texture", image)));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getWidth(), 128);
        EXPECT_EQ(texture->getHeight(), 128);
    }
}

TEST_F(CreationMedia, TemplatesNameOnlyTheCharacterAndParentTags)
{
    // Tags are compared exactly, including case, so "character.pronoun" and "Character.Pronoun"
    // are separate entries, and the spelling "posessive" has to match the templates letter for
    // letter.
    const std::set<std::string> characterTags = {
        "character.name", "character.pronoun", "Character.Pronoun", "character.pronoun-posessive",
        "Character.Pronoun-Posessive", "character.species", "character.primary-bloodline",
        "character.secondary-bloodline", "character.birthplace", "character.sex", "Character.Sex", "bloodlines-match",
        "father.name", "mother.name"};
    const std::set<std::string> parentTags = {"parent", "parent.name", "parent.pronoun", "Parent.Pronoun",
                                              "parent.posessive-pronoun", "Parent.Posessive-Pronoun"};
    size_t templates = 0;
    // Scans one template text. An ASSERT inside a lambda leaves only the lambda, so an unclosed
    // tag ends the check of that text while the caller goes on to the next one.
    auto check = [&](const std::string& where, const std::string& text, bool parent) {
        ++templates;
        // The search resumes two characters after the opening brackets, not after the closing
        // ones, so an opening pair inside a tag is looked at too.
        for (size_t open = text.find("[["); open != std::string::npos; open = text.find("[[", open + 2)) {
            const size_t close = text.find("]]", open);
            ASSERT_NE(close, std::string::npos) << where;
            // For "[[parent.name]]", open is 0 and close is 13, so the 11 characters from index 2
            // are taken: "parent.name".
            std::string tag = text.substr(open + 2, close - open - 2);
            // Region markers stand in front of a tag name, and rfind at position 0 matches only a
            // prefix. "!begin:bloodlines-match" is cut to "bloodlines-match", which is then looked
            // up like a plain tag.
            for (const char* region : {"!begin:", "!end:", "begin:", "end:"})
                if (tag.rfind(region, 0) == 0)
                    tag = tag.substr(std::string(region).size());
            EXPECT_TRUE(characterTags.count(tag) || (parent && parentTags.count(tag))) << where << ": " << tag;
        }
    };
    for (const char* name : {"species.veskari.schools", "species.veskari.academies", "difficulty-levels"})
        for (const auto& [id, record] : table(name))
            check(std::string(name) + "." + id, record.getMap().at("description").getString(), false);
    // Only occupation texts are checked with the parent flag set; a parent tag in a school,
    // discipline or difficulty text is reported as unknown.
    for (const auto& [id, record] : table("species.veskari.parent-occupations"))
        check(id, record.getMap().at("description").getString(), true);
    for (const auto& [id, record] : table("disciplines"))
        check(id, record.getMap().at("brief-flavor-text").getString(), false);
    check("veskari", table("species.veskari").at("brief-flavor-text").getString(), false);
    // Guards against loops that ran over too few records: the counter grows once for each text
    // checked, whether or not it holds a tag.
    EXPECT_GT(templates, 10u);

    // An occupation's pane expands its description and shows its effects.
    auto window = env.window(0, 0, 300, 300);
    auto* select = dynamic_cast<ZylGUI::SelectWidget*>(window->createWidget("SelectWidget"));
    auto* pane = dynamic_cast<ZylGUI::TextLinesWidget*>(window->createWidget("TextLinesWidget"));
    CharacterTexts::fillSelectFromConstants(select, table("species.veskari.parent-occupations"), "", false);
    auto character = CreationFixtures::newCharacter();
    CharacterTexts::fillOccupationDescription(*character, CharacterTexts::Parent::Father, select, pane);
    EXPECT_EQ(pane->getLineCount(), 3u) << "description, core attributes, disciplines";
    EXPECT_EQ(CharacterTexts::buildFullName(*character), "Unnamed da'Quessan");
}

TEST_F(CreationMedia, OccupationTextsGiveTheCharacterItsOwnPronounsAndTheParentTheirs)
{
    auto character = CreationFixtures::newCharacter();
    character->setValue("character.name", Variant("Ilsa"));
    character->setValue("character.fathers-name", Variant("Garan"));
    character->setValue("character.mothers-name", Variant("Mira"));
    using CharacterTexts::Parent;
    // The opening follows the character's sex and the hope sentence follows the parent. With
    // "female" and Father the text starts with "She often watched her father" but goes on with "He
    // hoped", so mixing up the two sets of pronouns fails at least one row.
    const struct {
        const char* sex;
        Parent parent;
        const char* opening;
        const char* hope;
    } cases[] = {
        {"female", Parent::Father, "She often watched her father Garan ", " He hoped Ilsa would"},
        {"female", Parent::Mother, "She often watched her mother Mira ", " She hoped Ilsa would"},
        {"male", Parent::Father, "He often watched his father Garan ", " He hoped Ilsa would"},
        {"male", Parent::Mother, "He often watched his mother Mira ", " She hoped Ilsa would"},
    };
    const ValueMap& occupations = table("species.veskari.parent-occupations");
    ASSERT_FALSE(occupations.empty());
    for (const auto& c : cases) {
        character->setValue("character.sex", Variant(c.sex));
        for (const auto& [id, occupation] : occupations) {
            const std::string text = CharacterTexts::occupationDescription(*character, c.parent, occupation.getMap());
            EXPECT_EQ(text.rfind(c.opening, 0), 0u) << c.sex << " " << id << ": " << text;
            EXPECT_NE(text.find(c.hope), std::string::npos) << c.sex << " " << id << ": " << text;
        }
    }
}

TEST_F(CreationMedia, StatisticsSumOverEveryChoiceOfTheData)
{
    auto character = CreationFixtures::newCharacter();
    // Each row pairs the character value to set with the table that supplies its ids. Occupations
    // appear twice, once for each parent. std::pair deduces const char* for both members, so the
    // rows share one type despite their different string lengths.
    for (const auto& [name, table_] : {std::pair{"character.origin", "origins"},
                                       std::pair{"compositor.primary-bloodline", "bloodlines"},
                                       std::pair{"character.fathers-occupation", "parent-occupations"},
                                       std::pair{"character.mothers-occupation", "parent-occupations"},
                                       std::pair{"character.school", "schools"},
                                       std::pair{"character.academy", "academies"}})
        for (const auto& [id, record] : table(std::string("species.veskari.") + table_)) {
            // Values are not reset between rows: when a table is done, its last id stays set while
            // the next table is tried.
            character->setValue(name, Variant(id));
            ASSERT_NO_THROW(CharacterStatistics::computeStatistics(*character, 9)) << id;
            TextLineList lines;
            CharacterTexts::buildEffectLines(record.getMap(), lines);
            EXPECT_FALSE(lines.empty()) << id << " shows its effects";
        }
    // Reads what the last computeStatistics call left in the character, with the last id of all
    // six rows in place. Each core attribute must lie within 0 to 100, both ends included.
    for (const auto& [id, definition] : table("core-attributes")) {
        const float v = character->getValue("character.core-attributes." + id).getAsFloat();
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 100.0f);
    }
    EXPECT_GT(character->getValue("character.disciplines.smithing").getAsFloat(), 0.0f);
}

} // namespace
