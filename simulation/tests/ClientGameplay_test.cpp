// Gameplay components run through the instance's dispatchers and update hooks; only the server
// callbacks and the inventory are stand-ins.
#include <gtest/gtest.h>

#include <set>

#include "Serkala/Client/GameplayComponents.h"
#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Scene/SceneNode.h"

using namespace Serkala;
using SimulationTest::FakeServerCallbacks;
using SimulationTest::SimulationEnvironment;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// World time set by the test.
class ClockCallbacks : public FakeServerCallbacks {
public:
    // Production depends on world time, so the tests move this clock by hand instead of waiting.
    double getWorldTime() override { return worldTime; }
    double worldTime = 0.0;
};

/// Records what is added.
class RecordingInventory : public InventoryComponent {
public:
    // Signature the class factory needs to create the recorder by name; the parameters are
    // ignored.
    static void* factory(const ValueMap&) { return new RecordingInventory(); }
    int addInventoryItem(SimulationObjectInstance&, SimulationObjectInstance* item, ServerCallbackFunctions&,
                         int count) override
    {
        added.emplace_back(item->getSimulationObjectTemplateID(), count);
        return 0;
    }
    // Static because the recorders are created by the factory from a template and the tests never
    // hold one. The fixture constructor clears it, or items from an earlier test would be counted.
    static inline std::vector<std::pair<std::string, int>> added;
};

// Registers the recording inventory and supplies small templates, one for each behaviour under
// test, so the components are created and addressed as part of real instances.
struct GameplayFixture : ::testing::Test {
    SimulationEnvironment env;
    ClockCallbacks server;
    GameplayFixture()
    {
        // Registered under the name "InventoryComponent", so the "bag" in the tick template
        // becomes a recorder without the template knowing about it.
        ZylEngine::Services::ClassFactory::Get().addClass<RecordingInventory>(
            "InventoryComponent", "RefCounted,Object,SimulationObjectComponent");
        env.setTemplates(
            {{"dispenser.simulationobject.json",
              R"({"components": {"dispenser": "DispenserComponent"},
                  "states": {"default": {"values": {"dispenser.producemin": 2, "dispenser.producemax": 5,
                                                    "dispenser.accumulatemax": 3,
                                                    "dispenser.produceobjecttemplateid": "berry.simulationobject.json",
                                                    "dispenser.availablestateid": "full",
                                                    "dispenser.unavailablestateid": "empty"}},
                             "full": {"values": {}}, "empty": {"values": {}}}})"},
             {"tick.simulationobject.json",
              R"({"components": {"tick": "SimpleTickComponent", "bag": "InventoryComponent"},
                  "states": {"default": {}}})"},
             {"lonely.simulationobject.json",
              R"({"components": {"tick": "SimpleTickComponent"}, "states": {"default": {}}})"},
             {"grow.simulationobject.json",
              R"({"components": {"growth": "GrowthComponent"}, "states": {"default": {}}})"},
             {"rhodochrosite.simulationobject.json", R"({"components": {}, "states": {"default": {}}})"}});
        RecordingInventory::added.clear();
    }
};

} // namespace

TEST_F(GameplayFixture, TheRegisteredNamesCreateTheirComponents)
{
    auto& factory = ZylEngine::Services::ClassFactory::Get();
    for (const char* name : {"CreatureComponent", "DispenserComponent", "ProximityTriggerComponent", "GrowthComponent",
                             "SimpleTickComponent"}) {
        RefPointer<ZylEngine::Base::RefCounted> made(factory.createObject(name, ValueMap()));
        auto* component = dynamic_cast<SimulationObjectComponent*>(made.get());
        ASSERT_TRUE(component) << name;
        // The class name has to match the registered name, since templates refer to components by
        // that text.
        EXPECT_EQ(component->getClassName(), name);
    }
    EXPECT_EQ(SimpleTickComponent(Low).getUpdatePriority(), Low);
}

TEST_F(GameplayFixture, DispenserProducesAndHandsOut)
{
    RefPointer<SimulationObjectInstance> dispenser(
        new SimulationObjectInstance("d1", "dispenser.simulationobject.json", "default"));
    auto& component = dynamic_cast<DispenserComponent&>(*dispenser->getComponent("dispenser"));
    std::set<int> seen;
    for (int i = 0; i < 100; ++i) {
        server.worldTime += 100.0;
        // Emptied before each update, so the value read afterwards is the yield of that single
        // production and not a running total.
        component.setValue("accumulated", Variant(0));
        dispenser->getComponent("dispenser")->onUpdateServer(*dispenser, 1.0f, server);
        seen.insert(component.getAccumulated());
    }
    EXPECT_TRUE(seen.count(2) && seen.count(3));
    // The template produces 2 to 5 but accumulates at most 3, so yields of 3, 4 and 5 all read as
    // 3. A set of exactly {2, 3} also shows that no pass was skipped, since a skipped one would
    // leave 0.
    EXPECT_EQ(seen.size(), 2u);

    // Two updates in one interval produce once.
    const double last = component.getValue("lastproduceworldtime").getDouble();
    component.setValue("accumulated", Variant(0));
    // The steps of 100 above were enough to produce each time; 50 after the last production is
    // not, so the count stays 0.
    server.worldTime = last + 50.0;
    component.onUpdateServer(*dispenser, 1.0f, server);
    EXPECT_EQ(component.getAccumulated(), 0);

    component.setValue("accumulated", Variant(3));
    server.simulation.sent.clear();
    component.onNotifyInteractServer(*dispenser, "hero", "connection", server);
    ASSERT_EQ(server.simulation.sent.size(), 1u);
    // The recorded text is the message type followed by the target, here the interacting "hero".
    EXPECT_EQ(server.simulation.sent[0], "Inventory.AddItem hero");
    EXPECT_EQ(component.getAccumulated(), 0);
    EXPECT_EQ(dispenser->getActiveStateID(), "empty");
    component.onNotifyInteractServer(*dispenser, "hero", "connection", server);
    // The first interaction emptied the dispenser and switched it to its unavailable state, so a
    // second one sends nothing and the count stays 1.
    EXPECT_EQ(server.simulation.sent.size(), 1u);
}

TEST_F(GameplayFixture, SimpleTickFillsTheInventory)
{
    RefPointer<SimulationObjectInstance> ticking(
        new SimulationObjectInstance("t1", "tick.simulationobject.json", "default"));
    SimulationObjectComponent* tick = ticking->getComponent("tick");
    tick->onUpdateServer(*ticking, 4.0f, server);
    tick->onUpdateServer(*ticking, 4.0f, server);
    // Two updates add up to 8.0, which is still too little; the third brings the time to 12.0 and
    // triggers the delivery of 9 items.
    EXPECT_TRUE(RecordingInventory::added.empty());
    tick->onUpdateServer(*ticking, 4.0f, server);
    ASSERT_EQ(RecordingInventory::added.size(), 1u);
    EXPECT_EQ(RecordingInventory::added[0], std::make_pair(std::string("rhodochrosite.simulationobject.json"), 9));
    // The timer restarts from zero after a delivery. Were the excess carried over, this update
    // would bring it to 12.0 again, the sum that triggered the first delivery.
    tick->onUpdateServer(*ticking, 10.0f, server);
    EXPECT_EQ(RecordingInventory::added.size(), 1u);

    RefPointer<SimulationObjectInstance> lonely(
        new SimulationObjectInstance("t2", "lonely.simulationobject.json", "default"));
    auto& alone = dynamic_cast<SimpleTickComponent&>(*lonely->getComponent("tick"));
    alone.onUpdateServer(*lonely, 11.0f, server);
    // Without an inventory on the instance nothing can be delivered, yet the timer still returns
    // to zero and the update does not fail.
    EXPECT_EQ(alone.getTickTime(), 0.0f);
}

TEST_F(GameplayFixture, TestMessagesEchoAndCreatureAIMovesOnce)
{
    SimulationTest::FakeClientService client;
    // Listening starts before the message is handled, so that the echo is heard.
    auto& sent = env.listen("SimulationServerConnection.Send.ServerSimulation.SendMessageToInstance");
    RefPointer<SimulationObjectInstance> grow(new SimulationObjectInstance("g1", "grow.simulationobject.json", "default"));
    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    grow->activateClient(node.get(), &client.getClientCallbackFunctions());
    ValueMap inner;
    inner["n"] = Variant(7);
    ValueMap message;
    // The payload sits in a nested map under "values", while the echo adds its own "message-type"
    // and "instance-id" beside it.
    message["values"] = Variant(inner);
    // The client side answers a "Test" message by sending it back to the server under the
    // instance's id; the server side, called further down, just logs it.
    grow->onMessageServerToClient("Test", message, client.getClientCallbackFunctions());
    ASSERT_EQ(sent.heard.size(), 1u);
    EXPECT_EQ(sent.heard[0].values["message-type"].getString(), "Test");
    EXPECT_EQ(sent.heard[0].values["instance-id"].getString(), "g1");
    EXPECT_TRUE(env.logged("Client Received Test Message.  Echoing Back to Server."));
    grow->onMessageClientToServer("Test", message, server);
    EXPECT_TRUE(env.logged("Server Received Test Message."));

    CreatureAIComponent ai;
    for (int i = 0; i < 20; ++i)
        ai.onUpdateServer(*grow, 1.0f, server);
    // Twenty updates give a single move order, so the component does not repeat it on each update.
    // The component stands alone here and acts on whichever instance it is handed.
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].name, "g1 MoveTo");
}

TEST_F(GameplayFixture, CreatureTakesDamageAndTriggerSendsOnMoves)
{
    env.setTemplates({{"creature.simulationobject.json",
                       R"({"components": {"body": "CreatureComponent", "trap": "ProximityTriggerComponent"},
                           "states": {"default": {"values": {"trap.messagetype": "Creature.Damage"}}}})"}});
    RefPointer<SimulationObjectInstance> creature(
        new SimulationObjectInstance("c1", "creature.simulationobject.json", "default"));
    // Server activation comes before the checks of the starting statistics, which are 100 for
    // health and 1000 for food.
    creature->activateServer(server);
    EXPECT_FLOAT_EQ(creature->getValue("body.Health").getAsFloat(), 100.0f);
    EXPECT_FLOAT_EQ(creature->getValue("body.Food").getAsFloat(), 1000.0f);
    struct Case {
        bool hasPhysical;
        int physical;
        float health;
    };
    // Health starts at 100 in each case: 30 leaves 70, 250 stops at 0 instead of -150, and a
    // message with no "physical" entry costs 1, leaving 99.
    for (const Case& c : {Case{true, 30, 70.0f}, Case{true, 250, 0.0f}, Case{false, 0, 99.0f}}) {
        creature->setValue("body.Health", Variant(100.0f));
        ValueMap damage;
        if (c.hasPhysical)
            damage["physical"] = Variant(c.physical);
        creature->onMessageServerToServer("Creature.Damage", damage, server);
        EXPECT_FLOAT_EQ(creature->getValue("body.Health").getAsFloat(), c.health) << c.physical;
    }
    EXPECT_EQ(creature->getValue("body.Mana").getType(), Variant::ValueType::None);
    float a = 0, b = 0, c = 0, d = 0;
    // A statistic the creature does not have reads as None, and the query for its affectors
    // reports false.
    EXPECT_FALSE(creature->getComponent("body")->getStatisticAffectors("Mana", a, b, c, d));
    EXPECT_EQ(creature->getValue("trap.lasttriggered").getType(), Variant::ValueType::Double);

    server.simulation.sent.clear();
    creature->onMessageServerToServer("Movement.OnCreatureMoved", ValueMap(), server);
    // A move that does not say who moved triggers nothing, because the trap has no target to send
    // to.
    EXPECT_TRUE(server.simulation.sent.empty());
    ValueMap moved;
    moved["instance-id"] = Variant("hero");
    creature->onMessageServerToServer("Movement.OnCreatureMoved", moved, server);
    ASSERT_EQ(server.simulation.sent.size(), 1u);
    // The type comes from the template's "trap.messagetype" and the target from the mover's
    // "instance-id", so the mover receives the damage and not the creature carrying the trap.
    EXPECT_EQ(server.simulation.sent[0], "Creature.Damage hero");
}
