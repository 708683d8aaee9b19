// Inventories in-process: item components, procedural groups and the inventory component's
// adding, stacking, moving and messages, with templates read as the server reads them.
#include <gtest/gtest.h>

#include <set>

#include "Serkala/Inventory/InventoryComponent.h"
#include "Serkala/Inventory/InventoryExpansion.h"
#include "Serkala/Inventory/InventoryItemComponent.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/SceneNode.h"

using namespace Serkala;
using SimulationTest::FakeServerCallbacks;
using SimulationTest::SimulationEnvironment;
using ZylEngine::Math::Color;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// The inventory with its owner deliveries recorded.
class RecordedInventory : public InventoryComponent {
public:
    // Registered with the class factory under "RecordedInventory", the name the player template
    // gives for its inventory. Creating a player from that template therefore yields this
    // subclass. The values passed in are not used.
    static void* factory(const ValueMap&) { return new RecordedInventory(); }
    // One entry for each delivery, oldest first. Tests check its size to count deliveries and read
    // back() for the latest contents.
    std::vector<ValueMap> sent;

protected:
    // Replaces the real delivery, so the server callbacks are not used here. It also makes any
    // message type other than the contents notification a test failure.
    void sendToOwner(SimulationObjectInstance&, const std::string& type, const ValueMap& values,
                     ServerCallbackFunctions&) override
    {
        EXPECT_EQ(type, "Inventory.NotifyContents");
        sent.push_back(values);
    }
};

// A player "alice" whose inventory has two groups, tried in the order bag1, then chest. The bag
// has 3 × 2 = 6 slots tagged small and the chest 2 × 1 = 2 slots tagged large, so no slot in
// either group takes both sizes.
struct InventoryFixture : ::testing::Test {
    SimulationEnvironment env;
    FakeServerCallbacks server;
    RefPointer<SimulationObjectInstance> player;
    // Points into the player's component and owns nothing. It is valid only while the player
    // lives.
    RecordedInventory* inventory = nullptr;

    InventoryFixture()
    {
        // Must come before the player is created, because the player's template names this class.
        ZylEngine::Services::ClassFactory::Get().addClass<RecordedInventory>(
            "RecordedInventory", "RefCounted,Object,SimulationObjectComponent");
        // Gems and stones stack to 10. The stone gives no size tag and so has the default "small",
        // which lets it into the bag. The anvil sets no max-count, and two anvils take two slots.
        env.setTemplates({
            {"player.simulationobject.json",
             R"({"components": {"inventory": "RecordedInventory"}, "states": {"default": {"values": {}}}})"},
            {"bag.simulationobject.json",
             R"({"components": {"bag": "ProceduralInventoryExpansionComponent"},
                 "states": {"default": {"values": {"bag.slots-x": 3 , "bag.slots-y": 2 , "bag.slot-width": 1 ,
                                                   "bag.slot-height": 1 , "bag.slot-depth": 1 ,
                                                   "bag.slot-tags": ["small"]}}}})"},
            {"chest.simulationobject.json",
             R"({"components": {"bag": "ProceduralInventoryExpansionComponent"},
                 "states": {"default": {"values": {"bag.slots-x": 2 , "bag.slots-y": 1 , "bag.slot-tags": ["large"]}}}})"},
            {"gem.simulationobject.json",
             R"({"components": {"item": "InventoryItemComponent"},
                 "states": {"default": {"values": {"item.max-count": 10 , "item.slot-size-tag": "small"}}}})"},
            {"stone.simulationobject.json",
             R"({"components": {"item": "InventoryItemComponent"},
                 "states": {"default": {"values": {"item.max-count": 10 }}}})"},
            {"anvil.simulationobject.json",
             R"({"components": {"item": "InventoryItemComponent"},
                 "states": {"default": {"values": {"item.slot-size-tag": "large"}}}})"},
        });
        player = new SimulationObjectInstance("alice", "player.simulationobject.json", "default");
        // The cast would give null if the template's component were of another class, and the call
        // to groups() just below already depends on it.
        inventory = dynamic_cast<RecordedInventory*>(player->getComponent("inventory"));
        groups({{"bag1", "bag.simulationobject.json"}, {"chest", "chest.simulationobject.json"}},
               {{"bag1"}, {"chest"}});
    }
    // The templates are set through a static function and not held by the fixture, so they are
    // emptied here. The body runs before the members are destroyed: the player still exists at
    // this point.
    ~InventoryFixture() override { SimulationObjectInstance::setSimulationObjectTemplates({}); }

    // Creates an object for each id and template pair and stores them by id under "groups".
    // "group-order" is a list of lists, so {{"bag1"}, {"chest"}} becomes two inner lists of one id
    // each. The parameter made hides the counter member of the same name.
    void groups(const std::vector<std::pair<std::string, std::string>>& made,
                const std::vector<std::vector<std::string>>& order)
    {
        ValueMap map;
        for (const auto& [id, templateID] : made)
            map[id] = Variant(static_cast<ZylEngine::Base::Object*>(new SimulationObjectInstance(id, templateID, "default")));
        inventory->setValue("groups", Variant(map));
        ValueList lists;
        for (const auto& list : order) {
            ValueList ids;
            for (const auto& id : list)
                ids.push_back(Variant(id));
            lists.push_back(Variant(ids));
        }
        inventory->setValue("group-order", Variant(lists));
    }

    // Each call raises the counter first, so ids run i-1, i-2 and so on, and no two items of a
    // test share one.
    RefPointer<SimulationObjectInstance> item(const std::string& templateID)
    {
        return RefPointer<SimulationObjectInstance>(
            new SimulationObjectInstance("i-" + std::to_string(++made), templateID + ".simulationobject.json", "default"));
    }
    // Returns the number of units that found no room, 0 when all were placed. The temporary
    // pointer keeps the new item alive until the call has returned.
    int add(const std::string& templateID, int count)
    {
        return inventory->addInventoryItem(*player, item(templateID).get(), server, count);
    }
    // The instance must have an item component: the result of the cast is dereferenced without a
    // check.
    static InventoryItemComponent& unit(SimulationObjectInstance* instance)
    {
        return *dynamic_cast<InventoryItemComponent*>(instance->findComponent("InventoryItemComponent"));
    }
    /// "group:slot=count template" for every stack, sorted.
    std::multiset<std::string> contents()
    {
        // A multiset compares the stacks without regard to their keys or to the order of the
        // inventory map, and would still show two stacks wrongly sharing one slot.
        std::multiset<std::string> out;
        for (const auto& [key, instance] : inventory->getInventory()) {
            const auto& u = unit(instance.get());
            // The template id is cut to four characters, which gives "gem.", "ston" and "anvi".
            // Ten gems in the first bag slot read "bag1:0=10 gem.".
            out.insert(u.getGroupID() + ":" + std::to_string(u.getSlotIndex()) + "=" + std::to_string(u.getCount()) +
                       " " + instance->getSimulationObjectTemplateID().substr(0, 4));
        }
        return out;
    }
    // Finds the map key of the stack in a slot, which is what a move takes to name its item. An
    // empty slot gives "", and looking that up with at() throws.
    std::string keyIn(const std::string& group, int slot)
    {
        for (const auto& [key, instance] : inventory->getInventory())
            if (unit(instance.get()).getGroupID() == group && unit(instance.get()).getSlotIndex() == slot)
                return key;
        return "";
    }
    // Source of unique instance ids, and in the move test of map keys too.
    int made = 0;
};

} // namespace

// The colour comes from the item types until a colour is set explicitly. Without types it is half
// transparent red. "food" with "fuel" gives green, and an unknown type beside "fuel" does not
// change that. The explicit colour then wins over the types, even with an alpha of 0.01.
TEST(InventoryItem, ColoursCountsAndValues)
{
    InventoryItemComponent item;
    EXPECT_EQ(item.getSlotColor(), Color(1.0f, 0.0f, 0.0f, 0.5f));
    item.setValue("slot-types", Variant(ValueList{Variant("food"), Variant("fuel")}));
    EXPECT_EQ(item.getSlotColor(), Color(0.0f, 1.0f, 0.0f, 0.25f));
    item.setValue("slot-types", Variant(ValueList{Variant("fuel"), Variant("unknown")}));
    EXPECT_EQ(item.getSlotColor(), Color(0.0f, 1.0f, 0.0f, 0.25f));
    EXPECT_EQ(item.getItemTypes().size(), 2u);
    item.setValue("slot-color", Variant(Color(0.2f, 0.3f, 0.4f, 0.01f)));
    EXPECT_EQ(item.getSlotColor(), Color(0.2f, 0.3f, 0.4f, 0.01f));

    // addCount fills up to the maximum and returns the rest: with 8 of 10 present, adding 5 takes
    // 2 and leaves 3.
    struct Case {
        int max, count, add, expectedCount, expectedLeft;
    };
    // The edge cases: adding -4 removes nothing and leaves nothing over. With a maximum of 0, the
    // single unit stays and all 3 added come back. A count of 50 against a maximum of 10 ends at
    // 10, and the added unit comes back.
    for (const Case& c : std::vector<Case>{{10, 8, 5, 10, 3}, {10, 8, 2, 10, 0}, {10, 3, -4, 3, 0}, {0, 1, 3, 1, 3},
                                           {10, 50, 1, 10, 1}}) {
        InventoryItemComponent stack;
        stack.setValue("max-count", Variant(c.max));
        stack.setValue("count", Variant(c.count));
        EXPECT_EQ(stack.addCount(c.add), c.expectedLeft) << c.max << " " << c.count << " " << c.add;
        EXPECT_EQ(stack.getCount(), c.expectedCount);
    }
    // Numeric text is converted for the index, while the fit scalar below refuses text.
    item.setValue("slot-index", Variant("4"));
    EXPECT_EQ(item.getSlotIndex(), 4);
    EXPECT_THROW(item.setValue("slot-fit-scalar", Variant("1 1 1")), ZylEngine::Exception);
    // Nothing set this tag, so "small" is the default that untagged items carry.
    EXPECT_EQ(item.getValue("slot-size-tag").getString(), "small");
}

// Slots are numbered along a row from the left, starting with the top row. With three columns,
// index 2 ends the top row and index 3 starts the one below.
TEST(InventoryExpansion, SlotsOfAGrid)
{
    SimulationEnvironment env;
    ProceduralInventoryExpansionComponent bag;
    EXPECT_EQ(bag.getSlotCount(), 0);
    // A fresh component has no slots, so even index 0 is out of range.
    EXPECT_THROW(bag.getSlotPosition(0), ZylEngine::Exception);
    for (const char* key : {"slot-width", "slot-height", "slot-depth"})
        bag.setValue(key, Variant(1));
    bag.setValue("slots-x", Variant(3));
    bag.setValue("slots-y", Variant(2));
    // Columns are 0.2 apart and centred on x = 0. Index 3 is column 0 of row 1: x = (0 - 1) × 0.2
    // = -0.2 and y = 0.3 - 1 × 0.2 = 0.1.
    const std::vector<std::pair<int, Vector3>> positions = {
        {0, Vector3(-0.2f, 0.3f, 0.01f)}, {2, Vector3(0.2f, 0.3f, 0.01f)}, {3, Vector3(-0.2f, 0.1f, 0.01f)}};
    for (const auto& [index, expected] : positions) {
        const Vector3 p = bag.getSlotPosition(index);
        EXPECT_NEAR(p.x, expected.x, 1e-6f) << index;
        EXPECT_NEAR(p.y, expected.y, 1e-6f) << index;
        EXPECT_NEAR(p.z, expected.z, 1e-6f) << index;
    }
    // 3 × 2 slots have indices 0 to 5, so 6 is the first one past the end.
    EXPECT_THROW(bag.getSlotPosition(6), ZylEngine::Exception);
    // Unlike getSlotPosition, the size query accepts an index that names no slot.
    EXPECT_NEAR(bag.getSlotSize(-1).x, 0.1f, 1e-7f);
    EXPECT_NEAR(bag.getInventoryGroupHeight(), 0.6f, 1e-6f);
    // An Integer is accepted for this setting and reads back as a Float.
    bag.setValue("border-thickness", Variant(2));
    EXPECT_EQ(bag.getValue("border-thickness").getAsFloat(), 2.0f);

    // 29 × 29 and 30 × 29 fit; 30 × 30, and a negative count, are refused and logged, the old
    // value kept.
    bag.setValue("slots-x", Variant(29));
    bag.setValue("slots-y", Variant(29));
    EXPECT_EQ(bag.getSlotCount(), 29 * 29);
    // Each count is checked together with the one already set. Here y is still 29, so 30 columns
    // make 870 slots and are accepted.
    bag.setValue("slots-x", Variant(30));
    EXPECT_EQ(bag.getSlotCount(), 30 * 29);
    // Both values meet x at 30 and are refused, so y stays 29 and the count stays 30 × 29 = 870.
    bag.setValue("slots-y", Variant(30));
    bag.setValue("slots-y", Variant(-1));
    EXPECT_EQ(bag.getSlotCount(), 30 * 29);
    EXPECT_TRUE(env.logged("Refused slots-y 30"));
    EXPECT_TRUE(env.logged("Refused slots-y -1"));
}

TEST_F(InventoryFixture, AddingStacksFillsFreeSlotsAndReturnsWhatFindsNoRoom)
{
    // With a maximum of 10, 25 gems become stacks of 10, 10 and 5 in the first three bag slots.
    EXPECT_EQ(add("gem", 25), 0);
    EXPECT_EQ(contents(), (std::multiset<std::string>{"bag1:0=10 gem.", "bag1:1=10 gem.", "bag1:2=5 gem."}));
    EXPECT_TRUE(player->getServerSaveDirty());
    // Three stacks were placed but the owner is told once, after the whole add, with items, groups
    // and order together.
    ASSERT_EQ(inventory->sent.size(), 1u);
    EXPECT_EQ(inventory->sent.back().at("items").getMap().size(), 3u);
    EXPECT_EQ(inventory->sent.back().at("groups").getMap().size(), 2u);
    EXPECT_EQ(inventory->sent.back().at("group-order").getList().size(), 2u);
    // Copies placed for the units beyond the first stack are items of their own.
    std::set<std::string> ids;
    for (const auto& [key, instance] : inventory->getInventory())
        ids.insert(instance->getInstanceID());
    EXPECT_EQ(ids.size(), 3u);

    // The partial stack has room for 5 and the three empty bag slots for 30, which makes 35. The
    // chest takes no small item, so 5 of the 40 come back.
    EXPECT_EQ(add("gem", 40), 5);
    EXPECT_EQ(contents().size(), 6u);
    for (const std::string& entry : contents())
        EXPECT_NE(entry.find("=10 "), std::string::npos) << entry;

    // No slot takes a large item in the small bag, and the chest is in the order: it goes there.
    EXPECT_EQ(add("anvil", 1), 0);
    EXPECT_EQ(contents().count("chest:0=1 anvi"), 1u);
    // The second anvil takes the last chest slot. It does not join the first, so the third has
    // nowhere to go.
    EXPECT_EQ(add("anvil", 1), 0);
    EXPECT_EQ(add("anvil", 1), 1) << "the chest is full";

    // An item without an item component is refused and changes nothing.
    RefPointer<SimulationObjectInstance> bare(new SimulationObjectInstance("b", "player.simulationobject.json", "default"));
    // The player template has an inventory but no item component, which makes its instance a
    // suitable bad item.
    EXPECT_THROW(inventory->addInventoryItem(*player, bare.get(), server, 1), ZylEngine::Exception);
    // Six gem stacks and two anvils, as before the refused call.
    EXPECT_EQ(contents().size(), 8u);

    // Cleared, the order still names groups that are gone: they are skipped, and the clear is saved.
    player->clearServerSaveDirty();
    // The save mark was reset just before, so finding it set afterwards shows that the clear
    // itself set it.
    inventory->clearInventory(*player, server);
    EXPECT_TRUE(player->getServerSaveDirty());
    EXPECT_TRUE(inventory->getInventory().empty());
    EXPECT_EQ(add("gem", 2), 2);
}

// Every case starts from the same four stacks, makes one move, and then checks the contents, the
// number of deliveries and the save mark.
TEST_F(InventoryFixture, MovesAsATable)
{
    struct Case {
        const char* what;
        std::string fromGroup;
        int fromSlot;
        int count;
        std::string toGroup;
        int toSlot;
        std::multiset<std::string> expected;
        // Whether the move tells the owner. A refused move still sends the unchanged contents
        // once. Only a move onto the item's own slot sends nothing.
        bool sends;
    };
    // Before each move: gem 5 in bag1:0, gem 8 in bag1:1, stone 4 in bag1:2, anvil 1 in chest:0.
    const std::vector<Case> cases = {
        {"merge", "bag1", 0, 5, "bag1", 1, {"bag1:0=3 gem.", "bag1:1=10 gem.", "bag1:2=4 ston", "chest:0=1 anvi"}, true},
        {"split into an empty slot", "bag1", 0, 2, "bag1", 3,
         {"bag1:0=3 gem.", "bag1:3=2 gem.", "bag1:1=8 gem.", "bag1:2=4 ston", "chest:0=1 anvi"}, true},
        {"whole stack", "bag1", 2, 4, "bag1", 5, {"bag1:0=5 gem.", "bag1:1=8 gem.", "bag1:5=4 ston", "chest:0=1 anvi"}, true},
        {"count 0 moves one", "bag1", 2, 0, "bag1", 4,
         {"bag1:0=5 gem.", "bag1:1=8 gem.", "bag1:2=3 ston", "bag1:4=1 ston", "chest:0=1 anvi"}, true},
        {"count above the stack moves it all", "bag1", 2, 99, "bag1", 4,
         {"bag1:0=5 gem.", "bag1:1=8 gem.", "bag1:4=4 ston", "chest:0=1 anvi"}, true},
        {"swap", "bag1", 0, 5, "bag1", 2, {"bag1:2=5 gem.", "bag1:1=8 gem.", "bag1:0=4 ston", "chest:0=1 anvi"}, true},
    };
    const std::multiset<std::string> unchanged = {"bag1:0=5 gem.", "bag1:1=8 gem.", "bag1:2=4 ston", "chest:0=1 anvi"};
    // The bag has slots 0 to 5, so 6 is just past its end. Slot 1 of the chest is free and refuses
    // the gem by tag alone. In slot 0 the anvil could not go back to the bag either.
    const std::vector<Case> refused = {
        {"onto itself", "bag1", 0, 5, "bag1", 0, unchanged, false},
        {"a group that is not there", "bag1", 0, 5, "bag9", 0, unchanged, true},
        {"a slot past the group", "bag1", 0, 5, "bag1", 6, unchanged, true},
        {"a negative slot", "bag1", 0, 5, "bag1", -1, unchanged, true},
        {"a slot whose tags refuse the item", "bag1", 0, 5, "chest", 1, unchanged, true},
        {"a swap whose occupant the slot refuses", "bag1", 0, 5, "chest", 0, unchanged, true},
    };
    std::vector<Case> all = cases;
    all.insert(all.end(), refused.begin(), refused.end());
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // Only the stacks are removed, directly in the map. The groups from the fixture stay for
        // the next case.
        inventory->getInventory().clear();
        // Writes stacks straight into the inventory. Going through add() would merge the gems: 5
        // and then 8 would become 10 and 3, not the two partial stacks the cases need.
        auto place = [&](const std::string& templateID, const std::string& group, int slot, int count) {
            RefPointer<SimulationObjectInstance> stack = item(templateID);
            unit(stack.get()).setInventoryPosition(group, slot);
            unit(stack.get()).setCount(count);
            // item() has just raised the counter, so the key is unique. It reads "k4" where the
            // instance id reads "i-4", which shows that moves look items up by key.
            inventory->getInventory()["k" + std::to_string(made)] = stack;
        };
        place("gem", "bag1", 0, 5);
        place("gem", "bag1", 1, 8);
        place("stone", "bag1", 2, 4);
        place("anvil", "chest", 0, 1);
        // Taken before the move, since afterwards the slot may be empty or hold another stack.
        const std::string key = keyIn(c.fromGroup, c.fromSlot);
        const std::string instanceID = inventory->getInventory().at(key)->getInstanceID();
        // Deliveries and the save mark are reset last, so what is checked below comes from the
        // move alone.
        inventory->sent.clear();
        player->clearServerSaveDirty();
        inventory->moveInventoryItem(*player, key, c.count, c.toGroup, c.toSlot, server);
        EXPECT_EQ(contents(), c.expected);
        EXPECT_EQ(inventory->sent.size(), c.sends ? 1u : 0u);
        // The player needs saving only if the contents changed. A refused move sends a message but
        // leaves the mark unset.
        EXPECT_EQ(player->getServerSaveDirty(), c.expected != unchanged);
        // The units split off become an item of their own, with a new key and a new instance id.
        // If slot 3 were empty, the lookup by key would throw.
        if (std::string(c.what) == "split into an empty slot") {
            const std::string copyKey = keyIn("bag1", 3);
            EXPECT_NE(copyKey, key);
            EXPECT_NE(inventory->getInventory().at(copyKey)->getInstanceID(), instanceID);
        }
    }
}

// Follows the messages from end to end: the server adds items, a client asks for a move, and the
// contents delivered last are fed to a client copy of the player.
TEST_F(InventoryFixture, MessagesAddMoveOnlyForTheOwnerAndNotifyTheClientCopy)
{
    player->activateServer(server);
    // The item is made from the template id in the message. 12 gems split into stacks of 10 and 2.
    player->onMessageServerToServer("Inventory.AddItem",
                                         ValueMap{{"template-id", Variant("gem.simulationobject.json")},
                                                  {"count", Variant(12)}},
                                         server);
    EXPECT_EQ(contents(), (std::multiset<std::string>{"bag1:0=10 gem.", "bag1:1=2 gem."}));
    const std::string key = keyIn("bag1", 0);
    // Despite its name, "item-instance-id" carries the key of the inventory map.
    const ValueMap move{{"item-instance-id", Variant(key)}, {"group-id", Variant("bag1")},
                        {"slot-index", Variant(4)}, {"count", Variant(3)}};
    // From another session: the server does not mark the message "owned".
    player->onMessageClientToServer("Inventory.MoveItem", move, server);
    // The mark counts only as a Boolean. Text reading "true" is ignored like a missing mark, and
    // both stacks stay where they are.
    ValueMap forged = move;
    forged["owned"] = Variant("true");
    player->onMessageClientToServer("Inventory.MoveItem", forged, server);
    EXPECT_EQ(contents().size(), 2u);
    // With the Boolean mark the move is carried out: 3 of the 10 gems go to slot 4 and 7 remain.
    ValueMap owned = move;
    owned["owned"] = Variant(true);
    player->onMessageClientToServer("Inventory.MoveItem", owned, server);
    EXPECT_EQ(contents(), (std::multiset<std::string>{"bag1:0=7 gem.", "bag1:1=2 gem.", "bag1:4=3 gem."}));

    // The owner's client copy takes the contents over and tells the game.
    RefPointer<SimulationObjectInstance> copy(new SimulationObjectInstance("alice", "player.simulationobject.json", "default"));
    SimulationTest::FakeClientService clientService;
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    copy->activateClient(node.get(), &clientService.getClientCallbackFunctions());
    // The listener has to be in place before the message arrives, or the event would go unheard.
    auto& heard = env.listen("Serkala.GameState.Inventory.OnInventoryChanged");
    // The recorded contents are wrapped under "values". They stem from the last move, hence three
    // stacks and two groups on the client.
    copy->onMessageServerToClient("Inventory.NotifyContents", ValueMap{{"values", Variant(inventory->sent.back())}},
                                  clientService.getClientCallbackFunctions());
    auto* client = dynamic_cast<InventoryComponent*>(copy->getComponent("inventory"));
    EXPECT_EQ(client->getInventory().size(), 3u);
    EXPECT_EQ(client->getGroups().size(), 2u);
    EXPECT_EQ(heard.heard.size(), 1u);
}

TEST(InventoryRegistration, TheNewComponentsAreMadeByName)
{
    SimulationEnvironment env;
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    for (const char* name : {"StructureComponent", "InventoryComponent", "InventoryItemComponent",
                             "ProceduralInventoryExpansionComponent"}) {
        // Held in a RefPointer so the object is released after each round. The ASSERT stops the
        // test on a null result, before the checks that dereference it.
        RefPointer<ZylEngine::Base::Serializable> made(
            factory.createAs<ZylEngine::Base::Serializable>(name, ValueMap()));
        ASSERT_TRUE(made) << name;
        EXPECT_EQ(made->getClassName(), name);
        EXPECT_TRUE(dynamic_cast<SimulationObjectComponent*>(made.get())) << name;
    }
}

// Items are saved inside the player. Component values are stored under the component's name, which
// gives the key "inventory.items".
TEST_F(InventoryFixture, TheSavedPlayerHoldsItsItems)
{
    ASSERT_EQ(add("gem", 3), 0);
    ValueMap saved;
    player->writeToValueMap(saved);
    std::string text;
    ZylEngine::Tools::writeValueMapToJSON(saved, text);
    // The server saves an object with its writeToValueMap.
    const ValueMap& values = saved.at("values").getMap();
    ASSERT_EQ(values.count("inventory.items"), 1u);
    // Three gems form one stack and therefore one entry.
    EXPECT_EQ(values.at("inventory.items").getMap().size(), 1u);
    // The text holds the item's template id, so the nested item is written out with the player.
    EXPECT_NE(text.find("gem.simulationobject.json"), std::string::npos);
}
