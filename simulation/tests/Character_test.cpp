/*
 * Checks how the character component stores, defaults, refuses and lists its values, first on a
 * bare component and then through an instance that is cloned. Values are addressed by dotted paths
 * whose first segment picks a table and whose second picks an entry; inside an instance the
 * component's name comes in front. Listing also draws on the attribute constants, so the fixture
 * writes and starts them before a test body runs, while the last test leaves them out on purpose.
 */
#include <gtest/gtest.h>

#include "Serkala/CharacterComponent.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"

using namespace SimulationTest;
using Serkala::CharacterComponent;
using Serkala::SimulationObjectInstance;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {
struct CharacterTest : ::testing::Test {
    SimulationEnvironment environment;
    CharacterTest()
    {
        // The file must exist before startConstants() is called. Entry "b" has no title on
        // purpose, so that the listing has to fall back to its key.
        environment.writeMedia("constants/attributes.json",
                               "{ \"core-attributes\" : { \"a\" : { \"title\" : \"Agility\" }, \"b\" : { } },\r\n"
                               "  \"disciplines\" : { \"lore\" : { \"title\" : \"Lore\" } } }\r\n");
        environment.startConstants();
    }
    // Flattens the listing to "path=label" strings, so a test can check an entry and its label
    // with one comparison.
    std::vector<std::string> names(const CharacterComponent& character)
    {
        std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
        character.getValueList(entries);
        std::vector<std::string> out;
        for (const auto& entry : entries)
            out.push_back(entry.name + "=" + entry.label);
        return out;
    }
};
} // namespace

TEST_F(CharacterTest, TablesFollowTheirRules)
{
    CharacterComponent character;
    character.setValue("core-attributes.a", Variant(3));
    // A segment below a core attribute is ignored: "a" keeps 3 and the longer path reads back as
    // None. Under disciplines the extra segment is dropped instead, so the text "2.5" ends up as
    // the number 2.5 in "lore".
    character.setValue("core-attributes.a.extra", Variant(9));
    character.setValue("disciplines.lore.extra", Variant("2.5"));
    character.setValue("personality", Variant(1));
    character.setValue("personality.social", Variant("warm"));
    character.setValue("survival-stats.hunger", Variant(0.75f));
    EXPECT_FLOAT_EQ(character.getValue("core-attributes.a").getFloat(), 3.0f);
    EXPECT_EQ(character.getValue("core-attributes.a.extra").getType(), Variant::ValueType::None);
    EXPECT_FLOAT_EQ(character.getValue("disciplines.lore").getFloat(), 2.5f);
    EXPECT_EQ(character.getValue("core-attributes").getType(), Variant::ValueType::None);
    // An empty value (what an unset, listed entry is written as) leaves the entry unset.
    character.setValue("core-attributes.b", Variant());
    EXPECT_EQ(character.getValue("core-attributes.b").getType(), Variant::ValueType::None);
    EXPECT_EQ(character.getValue("personality.unset").getType(), Variant::ValueType::None);
    // Unset entries differ by table: a disposition reads as the neutral 0.5, a personality entry
    // as None.
    EXPECT_FLOAT_EQ(character.getValue("disposition.unset").getFloat(), 0.5f);
    EXPECT_EQ(character.getValue("personality.social").getString(), "warm");

    character.setValue("bonuses", Variant(ValueList{Variant(1), Variant("quick")}));
    // List items are kept as text, so the number 1 comes back as "1".
    EXPECT_EQ(character.getValue("bonuses").getList()[0].getString(), "1");
    // A value that is no list is refused and the bonuses stay.
    EXPECT_THROW(character.setValue("bonuses", Variant("quick")), ZylEngine::Exception);
    EXPECT_EQ(character.getValue("bonuses").getList().size(), 2u);
    EXPECT_THROW(character.setValue("favorite-color", Variant(3)), ZylEngine::Exception);

    const auto listed = names(character);
    auto has = [&listed](const std::string& text) {
        return std::find(listed.begin(), listed.end(), text) != listed.end();
    };
    EXPECT_TRUE(has("core-attributes.a=Agility"));
    EXPECT_TRUE(has("core-attributes.b=b"));
    EXPECT_TRUE(has("disciplines.lore=Lore"));
    EXPECT_TRUE(has("personality.social=social"));
    EXPECT_TRUE(has("survival-stats.hunger=hunger"));
    EXPECT_EQ(listed.front(), "species=Species");
}

TEST_F(CharacterTest, SurvivalStatisticsSurviveCloning)
{
    environment.setTemplates({{"player.simulationobject.json",
                               R"({"components": {"character": "CharacterComponent"}, "states": {"default": {}}})"}});
    RefPointer<SimulationObjectInstance> player(
        new SimulationObjectInstance("a1", "player.simulationobject.json", "default"));
    player->setValue("character.name", Variant("Ann"));
    player->setValue("character.survival-stats.thirst", Variant(0.25f));
    // 0.9 differs from the 0.5 an unset disposition returns, so a clone that lost the value would
    // fail.
    player->setValue("character.disposition.curious", Variant(0.9f));
    RefPointer<SimulationObjectInstance> copy(player->clone());
    EXPECT_EQ(copy->getValue("character.name").getString(), "Ann");
    EXPECT_FLOAT_EQ(copy->getValue("character.survival-stats.thirst").getFloat(), 0.25f);
    EXPECT_FLOAT_EQ(copy->getValue("character.disposition.curious").getFloat(), 0.9f);
}

// Uses no fixture, because CharacterTest would start the constants.
TEST(CharacterWithoutConstants, ListingNeedsTheConstants)
{
    SimulationEnvironment environment;
    CharacterComponent character;
    std::vector<ZylEngine::Base::Object::ObjectValueEntry> entries;
    EXPECT_THROW(character.getValueList(entries), ZylEngine::Exception);
    // Entries are appended as the listing proceeds, so the 19 added before the exception remain in
    // the caller's vector.
    EXPECT_EQ(entries.size(), 19u);
}
