/*
 * Builds simulation object instances from JSON templates and checks how they keep values, tags and
 * positions, how they are saved and copied, and how they pass messages between client and server.
 * The fixture registers the templates first, since an instance looks its template up while it is
 * constructed. A test then drives the instance through its public calls and reads the outcome from
 * probe components, recorded messages, fake callbacks or the log. Probes belong to the instance
 * and recorders to the environment, so a recorder has to be listening before the call whose
 * messages it should hear.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Serkala/InformationComponent.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace SimulationTest;
using Serkala::SimulationObjectInstance;
using Serkala::SimulationPosition;
using ZylEngine::Math::Vector3;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Two components share the probe class, so a test can tell which of them was reached and in what
// order. State values are keyed by component id and value name. "resting" sets only the mood, so
// applying it can be told apart from "default", which sets the name.
const char* const PlayerTemplate = R"({
    "components": {"character": "ProbeComponent", "compositor": "ProbeComponent", "metadata": "MetaDataComponent"},
    "states": {"default": {"values": {"character.name": "Nobody", "metadata.kind": "player"}},
               "resting": {"values": {"character.mood": "calm"}}},
    "tags": ["player", "creature"]})";

struct InstanceTest : ::testing::Test {
    SimulationEnvironment environment;
    InstanceTest()
    {
        // The sign template reuses the id "character" for another class and leaves "compositor"
        // out. Applied over a player it therefore replaces one component, adds "info" and leaves
        // one alone, which the template change test depends on.
        environment.setTemplates({{"player.simulationobject.json", PlayerTemplate},
                                  {"sign.simulationobject.json",
                                   R"({"components": {"info": "InformationComponent", "character": "MetaDataComponent"},
                                       "states": {"default": {}}, "tags": ["sign"]})"}});
    }
    // Makes a separate instance on each call. The default id "a1" is the one the expected packets,
    // message names and log lines spell out.
    RefPointer<SimulationObjectInstance> player(const std::string& id = "a1")
    {
        return new SimulationObjectInstance(id, "player.simulationobject.json", "default");
    }
    // The id must belong to a component the instance has. Casting to a reference throws on a
    // component of another class, so a wrong id fails the test instead of reading a foreign
    // object.
    ProbeComponent& probe(SimulationObjectInstance& instance, const std::string& id = "character")
    {
        return dynamic_cast<ProbeComponent&>(*instance.getComponent(id));
    }
};

} // namespace

TEST_F(InstanceTest, FullFormSurvivesJSONAndClone)
{
    RefPointer<SimulationObjectInstance> original = player();
    EXPECT_EQ(original->getValue("character.name").getString(), "Nobody");
    original->setValue("character.name", Variant("Ann"));
    // Only the part before the first dot picks the component. The probe gets
    // "core-attributes.strength" as the value's name, with its dot and dash, and that name has to
    // survive as a JSON key.
    original->setValue("character.core-attributes.strength", Variant(7));
    original->setValue("character.disposition.social", Variant(0.25f));
    original->setValue("compositor.scale", Variant(2.0f));
    SimulationPosition where;
    where.setSceneID("world");
    where.setPosition(Vector3(4, 5, 6));
    where.setPageX(3);
    original->setInitialPosition(where);

    ValueMap form;
    original->writeToValueMap(form);
    std::string text;
    // Going through text, and not just through the map, shows that types and nested values survive
    // being written and parsed. 0.25 and 2.0 have exact binary forms, so they lose nothing to
    // rounding.
    ZylEngine::Tools::writeValueMapToJSON(form, text);
    ValueMap read;
    ZylEngine::Tools::readValueMapFromJSON(text, read, true);
    RefPointer<SimulationObjectInstance> copy(new SimulationObjectInstance(read));
    RefPointer<SimulationObjectInstance> cloned(original->clone());

    // Both ways of copying, the saved form and clone(), have to meet the same expectations.
    for (SimulationObjectInstance* other : {copy.get(), cloned.get()}) {
        EXPECT_EQ(other->getInstanceID(), "a1");
        EXPECT_EQ(other->getSimulationObjectTemplateID(), "player.simulationobject.json");
        EXPECT_EQ(other->getActiveStateID(), "default");
        EXPECT_EQ(other->getValue("character.name").getString(), "Ann");
        EXPECT_EQ(other->getValue("character.core-attributes.strength").getAsInteger(), 7);
        EXPECT_FLOAT_EQ(other->getValue("character.disposition.social").getAsFloat(), 0.25f);
        EXPECT_FLOAT_EQ(other->getValue("compositor.scale").getAsFloat(), 2.0f);
        // No call here set this value. It comes from the "default" state, so a copy has to carry
        // what its state gave as well as what was changed later.
        EXPECT_EQ(other->getValue("metadata.kind").getString(), "player");
        EXPECT_EQ(other->getPosition().getSceneID(), "world");
        EXPECT_EQ(other->getPosition().getPosition().y, 5.0f);
        EXPECT_EQ(other->getPosition().getPageX(), 3);
        // Each copy has component objects of its own. With shared ones, a value set on the copy
        // would show up in the original.
        EXPECT_NE(other->getComponent("character"), original->getComponent("character"));
    }
}

TEST_F(InstanceTest, UnknownTemplateOrStateIsAnEngineErrorNamingTheKey)
{
    const std::pair<std::string, std::string> cases[] = {{"ghost.simulationobject.json", "default"},
                                                         {"player.simulationobject.json", "flying"}};
    for (const auto& [templateID, stateID] : cases) {
        try {
            SimulationObjectInstance instance("x", templateID, stateID);
            FAIL() << templateID;
        } catch (const ZylEngine::Exception& error) {
            // The message has to name the key that failed. An id starting with "ghost" is the
            // unknown template itself; in the second case the template exists and the state
            // "flying" is what must be named.
            const std::string key = templateID.rfind("ghost", 0) == 0 ? templateID : stateID;
            EXPECT_NE(error.getMessage().find(key), std::string::npos) << error.getMessage();
        }
    }
    SimulationObjectInstance empty;
    // Reading a saved form refuses an unknown state just as the constructor does: the sign
    // template has only "default", so "closed" throws.
    EXPECT_THROW(empty.readFromValueMap({{"template-id", Variant("sign.simulationobject.json")},
                                         {"state", Variant("closed")}}),
                 ZylEngine::Exception);
    environment.setTemplates({{"broken.simulationobject.json", R"({"components": {"x": "NoSuchComponent"}})"},
                              {"odd.simulationobject.json", R"({"components": {"x": "SimulationPosition"}})"}});
    EXPECT_THROW(SimulationObjectInstance("b", "broken.simulationobject.json", ""), ZylEngine::Exception);
    // A registered class that is no component is refused instead of being taken for one.
    EXPECT_THROW(SimulationObjectInstance("b", "odd.simulationobject.json", ""), ZylEngine::Exception);
}

TEST_F(InstanceTest, ValuePathsPriorityTagsAndStatistics)
{
    RefPointer<SimulationObjectInstance> instance = player();
    EXPECT_EQ(instance->getValue("character").getType(), Variant::ValueType::None);
    EXPECT_EQ(instance->getValue("nobody.name").getType(), Variant::ValueType::None);
    // A path with no value name after the component is ignored without an error, and so has
    // nothing to read back.
    instance->setValue("character", Variant(1));
    // Empty parts between dots are dropped: "character..personality.social" is stored in the probe
    // as "personality.social", and the path with single dots reads the same 3.
    instance->setValue("character..personality.social", Variant(3));
    EXPECT_EQ(probe(*instance).values.count("personality.social"), 1u);
    EXPECT_EQ(instance->getValue("character.personality.social").getAsInteger(), 3);

    EXPECT_EQ(instance->getUpdatePriority(), Serkala::NoUpdate);
    probe(*instance).priority = Serkala::Low;
    probe(*instance, "compositor").priority = Serkala::High;
    EXPECT_EQ(instance->getUpdatePriority(), Serkala::High);
    // A priority set on the instance takes the place of what its components ask for: the
    // compositor still says High, yet the result is Trivial.
    instance->setInstanceUpdatePriority(Serkala::Trivial);
    EXPECT_EQ(instance->getUpdatePriority(), Serkala::Trivial);

    // The component's tags come first, then the object's, each kept once at its first place.
    // "creature" and "walker" come from the probe, the second "walker" is dropped, and "npc",
    // "player" and "new" follow in the order they were given.
    probe(*instance).tags = {"creature", "walker"};
    instance->setSimulationObjectTags({"walker", "npc"});
    instance->addInstanceTag("player");
    instance->addInstanceTag("new");
    std::vector<std::string> tags;
    instance->getTags(tags);
    EXPECT_EQ(tags, (std::vector<std::string>{"creature", "walker", "npc", "player", "new"}));

    probe(*instance).statistics["speed"] = 1.5f;
    probe(*instance, "compositor").statistics["speed"] = 2.0f;
    // A statistic is the sum over the components: 1.5 + 2.0 = 3.5. One that no component provides
    // counts as 0.
    EXPECT_FLOAT_EQ(instance->getStatisticValue("speed"), 3.5f);
    EXPECT_FLOAT_EQ(instance->getStatisticValue("armour"), 0.0f);

    // A second template replaces components of the same ids, keeps the others and the tags follow.
    Serkala::SimulationObjectComponent* compositor = instance->getComponent("compositor");
    // The probe under "character" leaves the instance here, so probe() can no longer be used for
    // that id. The tags "player" and "new" added above go as well, leaving just the new template's
    // "sign".
    instance->setSimulationObjectTemplateID("sign.simulationobject.json");
    EXPECT_EQ(instance->getComponent("character")->getClassName(), "MetaDataComponent");
    EXPECT_EQ(instance->getComponent("compositor"), compositor);
    EXPECT_EQ(instance->getInstanceTags(), (std::vector<std::string>{"sign"}));
    // findComponent() searches by class name and getComponent() by id; both have to lead to the
    // same object.
    EXPECT_EQ(instance->findComponent("InformationComponent"), instance->getComponent("info"));
}

TEST_F(InstanceTest, SaveCountdownKeepsTheEarlierSave)
{
    SimulationObjectInstance instance;
    EXPECT_FALSE(instance.getServerSaveDue());
    // A later flag can bring the save forward but not put it off, so 10 then 2 and 2 then 10 both
    // leave at most 2. The check is an upper bound, which still holds if the countdown has moved
    // on.
    instance.flagServerSaveDirty(10.0f);
    instance.flagServerSaveDirty(2.0f);
    EXPECT_LE(instance.getServerSaveTimeRemaining(), 2.0f);
    SimulationObjectInstance other;
    other.flagServerSaveDirty(2.0f);
    other.flagServerSaveDirty(10.0f);
    EXPECT_LE(other.getServerSaveTimeRemaining(), 2.0f);
    // A delay of 0 makes the save due at once, without waiting for an update. Clearing the flag
    // afterwards leaves the instance with nothing to save.
    other.flagServerSaveDirty(0.0f);
    EXPECT_TRUE(other.getServerSaveDue());
    other.clearServerSaveDirty();
    EXPECT_FALSE(other.getServerSaveDirty());
}

TEST_F(InstanceTest, SendToClientFiltersByOwnership)
{
    RefPointer<SimulationObjectInstance> instance = player();
    instance->setValue("character.secret", Variant("owner only"));
    instance->setValue("character.internal", Variant(5));
    // The session id is part of the message name, so this recorder hears only what is sent to
    // "c7".
    MessageRecorder& sent = environment.listen("ClientConnectionPoolService.Connection.c7.Send.ClientSimulation.InstanceData");
    instance->sendToClient("c7", true);
    instance->sendToClient("c7", false);
    // The loop below indexes two messages, so a wrong count has to end the test here.
    ASSERT_EQ(sent.heard.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const ValueMap& message = sent.heard[i].values;
        EXPECT_EQ(message.at("objectid").getString(), "a1");
        const ValueMap& values = message.at("instancevalues").getMap().at("values").getMap();
        EXPECT_EQ(values.count("character.name"), 1u);
        // The first message went to the owner and the second did not. "secret" is present only in
        // the first, "internal" in neither, and the name in both.
        EXPECT_EQ(values.count("character.secret"), i == 0 ? 1u : 0u);
        EXPECT_EQ(values.count("character.internal"), 0u);
        // The id travels beside the values as "objectid" and is not repeated inside them.
        EXPECT_EQ(message.at("instancevalues").getMap().count("instance-id"), 0u);
    }
    // The server asks for it through "SendToClient".
    FakeServerCallbacks callbacks;
    instance->onMessageServerToServer("SendToClient", {{"sessionid", Variant("c7")}, {"owned", Variant(true)}},
                                      callbacks);
    EXPECT_EQ(sent.heard.size(), 3u);
}

TEST_F(InstanceTest, ServerToClientValueChangesReachOnlyDefaultBuiltInstances)
{
    FakeClientService service;
    Serkala::ClientCallbackFunctions callbacks(service);
    ValueMap packet{{"instance-id", Variant("a1")},
                    {"message-type", Variant("NotifyValueChanged")},
                    {"values", Variant(ValueMap{{"name", Variant("character.name")}, {"value", Variant("Bo")}})}};

    // An instance built from ids ignores the server's value packet and keeps "Nobody". One made
    // empty and then filled from a saved form takes the same packet, so the way an instance is
    // constructed decides whether it follows the server.
    RefPointer<SimulationObjectInstance> fromIDs = player();
    fromIDs->onMessageServerToClient("NotifyValueChanged", packet, callbacks);
    EXPECT_EQ(fromIDs->getValue("character.name").getString(), "Nobody");

    RefPointer<SimulationObjectInstance> fromServer(new SimulationObjectInstance());
    ValueMap form;
    fromIDs->writeToValueMap(form);
    fromServer->readFromValueMap(form);
    fromServer->onMessageServerToClient("NotifyValueChanged", packet, callbacks);
    EXPECT_EQ(fromServer->getValue("character.name").getString(), "Bo");
    // The component is told the full path, including its own id, and not just the value's name.
    EXPECT_EQ(probe(*fromServer).notified, (std::vector<std::string>{"character.name"}));

    // "ApplyState" without a state id applies "default"; a packet without values reaches no one.
    fromServer->setValue("character.name", Variant("Changed"));
    // An empty "values" map is enough for the packet to be delivered. Applying "default" writes
    // that state's name over "Changed".
    fromServer->onMessageServerToClient("ApplyState", {{"values", Variant(ValueMap{})}}, callbacks);
    EXPECT_EQ(fromServer->getValue("character.name").getString(), "Nobody");
    fromServer->onMessageServerToClient("ApplyState", {{"instance-id", Variant("a1")}}, callbacks);
    EXPECT_TRUE(environment.logged("ServerToClient message ApplyState to instance a1"));
}

TEST_F(InstanceTest, ThrowingListenerStopsTheDispatchAndIsLogged)
{
    FakeClientService service;
    Serkala::ClientCallbackFunctions callbacks(service);
    RefPointer<SimulationObjectInstance> instance = player();
    // The probes hear "Ping" only once the client side is active, so this has to come before the
    // first delivery.
    instance->activateClient(RefPointer<ZylGraphics::SceneNode>(new ZylGraphics::SceneNode()), &callbacks);
    ProbeComponent& first = probe(*instance);
    ProbeComponent& second = probe(*instance, "compositor");
    instance->onMessageClientToClient("Ping", {}, callbacks);
    EXPECT_EQ(first.pings, 1);
    EXPECT_EQ(second.pings, 1);
    // "character" is served before "compositor". It counts the ping and then throws, so it reaches
    // 2 while the other stays at 1. The exception ends this delivery but does not reach the
    // caller.
    instance->onMessageClientToClient("Ping", {{"throw", Variant(true)}}, callbacks);
    EXPECT_EQ(first.pings, 2);
    EXPECT_EQ(second.pings, 1);
    EXPECT_TRUE(environment.logged("ClientToClient message Ping to instance a1: probe refused the ping"))
        << ::testing::PrintToString(environment.log->lines);
    // A message type without listeners is no error; the check is that nothing is thrown.
    instance->onMessageClientToClient("Unheard", {}, callbacks);

    // A listener whose component is gone is skipped and the next one still runs.
    RefPointer<ProbeComponent> extra(new ProbeComponent());
    instance->addClientToClientListener(
        "Ping", new Serkala::MemberFunctionClientComponentMessageListener<ProbeComponent>(&ProbeComponent::onPing,
                                                                                          extra));
    instance->addClientToClientListener(
        "Ping", new Serkala::MemberFunctionClientComponentMessageListener<ProbeComponent>(&ProbeComponent::onPing,
                                                                                          &first));
    // This drops the last reference to the component, as its listener does not keep it alive. The
    // listener itself stays registered, ahead of the one added for the first probe.
    extra.release();
    instance->onMessageClientToClient("Ping", {}, callbacks);
    // The first probe is now registered twice, once by its activation and once by hand, so one
    // delivery takes it from 2 to 4.
    EXPECT_EQ(first.pings, 4);
}

TEST_F(InstanceTest, ReactivationDoesNotAccumulateListeners)
{
    FakeServerCallbacks server;
    RefPointer<SimulationObjectInstance> instance = player();
    ZylGraphics::Scene scene;
    // Listeners left behind by a deactivation would add up, giving 4 instead of 2 in the second
    // round and 6 in the third.
    for (int round = 0; round < 3; ++round) {
        RefPointer<ZylGraphics::SceneNode> node(scene.createSceneNode());
        scene.addSceneNode(node);
        instance->activateClient(node, nullptr);
        EXPECT_TRUE(instance->isActiveClient());
        EXPECT_EQ(instance->getListenerCount("ClientToClient", "Ping"), 2u);
        // Deactivating takes the node out of the scene and makes the instance let go of it, so
        // every round needs a new node.
        instance->deactivteClient(scene, nullptr);
        EXPECT_EQ(scene.getSceneNodeCount(), 0u);
        EXPECT_EQ(instance->getSceneNode(), nullptr);
        EXPECT_EQ(instance->getListenerCount("ClientToClient", "Ping"), 0u);
        instance->activateServer(server);
        instance->deactivetServer(server);
    }
    EXPECT_FALSE(instance->isActiveServer());
    // The scene node is required, while the callbacks may be null, as the rounds above show.
    EXPECT_THROW(instance->activateClient(nullptr, nullptr), ZylEngine::Exception);
}

TEST_F(InstanceTest, ServerMessagesAndBuiltInHandlers)
{
    FakeServerCallbacks callbacks;
    RefPointer<SimulationObjectInstance> instance = player();
    // The path names no component, yet the change is still announced to clients, as the first
    // recorded message confirms.
    instance->setValueServer("nowhere.value", Variant(1), callbacks, false, true);
    instance->setValueServer("character.name", Variant("Cy"), callbacks, false, false);
    instance->applyStateServer("resting", callbacks, true, true, 4.0f);
    SimulationPosition moved;
    moved.setSceneID("world");
    instance->setPositionServer(moved, callbacks, true);
    instance->setOrientationServer(ZylEngine::Math::Quaternion(0, 0, 1, 0), callbacks, false, true);
    std::vector<std::string> sent;
    for (const auto& message : callbacks.sent)
        sent.push_back(message.name);
    // Each of the five calls sends one message, in call order, whichever flags it was given.
    EXPECT_EQ(sent, (std::vector<std::string>{"a1 NotifyValueChanged", "a1 NotifyValueChanged", "a1 ApplyState",
                                              "a1 ClientSimulation.NotifyPositionChanged",
                                              "a1 ClientSimulation.NotifyOrientationChanged"}));
    EXPECT_EQ(callbacks.sent[0].values.at("name").getString(), "nowhere.value");
    EXPECT_EQ(instance->getValue("character.mood").getString(), "calm");
    EXPECT_FLOAT_EQ(instance->getStateTime(), 4.0f);
    // The position travels as a reference-counted object inside the message, so it has to be cast
    // back to its class and checked before use.
    auto* position = dynamic_cast<SimulationPosition*>(callbacks.sent[3].values.at("position").getRefCounted());
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->getSceneID(), "world");

    for (const char* type : {"AddObjectListener", "AddObjectSceneListener", "RemoveObjectListener",
                             "RemoveObjectSceneListener"})
        instance->onMessageClientToServer(type, {{"session-id", Variant("c3")}}, callbacks);
    // Without a session id there is no one to add: the packet is logged and the spacial calls
    // below stay at four.
    instance->onMessageClientToServer("AddObjectListener", {}, callbacks);
    EXPECT_EQ(callbacks.simulation.spacial.calls,
              (std::vector<std::string>{"addObjectListener a1 c3", "addObjectSceneListener a1 c3",
                                        "removeObjectListener a1 c3", "removeObjectSceneListener a1 c3"}));
    EXPECT_TRUE(environment.logged("ClientToServer message AddObjectListener to instance a1"));
}

TEST_F(InstanceTest, ClientInteractionAndMovement)
{
    FakeClientService service;
    RefPointer<FakeClientScene> scene(new FakeClientScene());
    // The instance finds its scene through the scene id in its position, so the fake has to be
    // registered under the same "world" that is set below.
    service.scenes["world"] = scene.get();
    Serkala::ClientCallbackFunctions callbacks(service);
    MessageRecorder& toServer =
        environment.listen("SimulationServerConnection.Send.ServerSimulation.SendMessageToInstance");

    RefPointer<SimulationObjectInstance> instance = player();
    probe(*instance).interacts = true;
    instance->notifyInteractClient("me", callbacks);
    EXPECT_EQ(probe(*instance).interactAsked, 1);
    // Both components are asked, although only "character" is set to interact, and a single
    // "Interact" message goes to the server.
    EXPECT_EQ(probe(*instance, "compositor").interactAsked, 1);
    ASSERT_EQ(toServer.heard.size(), 1u);
    EXPECT_EQ(toServer.heard[0].values.at("message-type").getString(), "Interact");
    EXPECT_EQ(toServer.heard[0].values.at("values").getMap().at("sourceobjectid").getString(), "me");

    RefPointer<ZylGraphics::SceneNode> node(new ZylGraphics::SceneNode());
    instance->activateClient(node, &callbacks);
    SimulationPosition where;
    where.setSceneID("world");
    // The position has to come first, because it names the scene that the translation is then
    // carried out in.
    instance->setPositionClient(where, &callbacks);
    instance->translateClient(Vector3(1, 0, 0), callbacks);
    EXPECT_EQ(instance->getPosition().getPosition().x, 1.0f);
    // Setting the position places the node once. Translating first asks the scene for the move and
    // then places the node again, which makes three calls.
    EXPECT_EQ(scene->calls, (std::vector<std::string>{"setSceneNodePosition a1 world", "translateSimulationPosition a1",
                                                      "setSceneNodePosition a1 world"}));
    Vector3 a, b;
    EXPECT_FALSE(callbacks.rayIntersect_Temporary(ZylEngine::Math::Ray(), a, b));
    // The temporary ray test looks for a scene named "test" and reports no hit until one exists;
    // "world" does not stand in for it. The same fake serves both names, so its call lands in the
    // same list.
    service.scenes["test"] = scene.get();
    EXPECT_TRUE(callbacks.rayIntersect_Temporary(ZylEngine::Math::Ray(), a, b));
    EXPECT_EQ(scene->calls.back(), "intersects first");
}

TEST_F(InstanceTest, PositionOfAnotherClassIsLoggedAndIgnored)
{
    RefPointer<SimulationObjectInstance> instance = player();
    SimulationPosition where;
    where.setSceneID("kept");
    instance->setInitialPosition(where);
    // The object under "position" is a component, so it cannot be taken as a position. Reading the
    // form goes on without an exception and the earlier position stays.
    ValueMap form{{"position", Variant(static_cast<ZylEngine::Base::Object*>(new Serkala::InformationComponent()))}};
    instance->readFromValueMap(form);
    EXPECT_EQ(instance->getPosition().getSceneID(), "kept");
    EXPECT_TRUE(environment.logged("is not a SimulationPosition"));
    // Without "position" the position is reset; without "instance-id" the id stays.
    instance->readFromValueMap({{"state", Variant("")}});
    EXPECT_EQ(instance->getPosition().getSceneID(), "");
    EXPECT_EQ(instance->getInstanceID(), "a1");
}

TEST(InstanceIDs, OnlyLettersDigitsDashAndUnderscore)
{
    for (const char* id : {"a1", "0F-3c_x", "player"})
        EXPECT_TRUE(SimulationObjectInstance::isValidInstanceID(id)) << id;
    // Spaces, quotes, dots, slashes and brackets are all refused, and so is an empty id. Letters
    // means ASCII letters, so "é" does not pass either.
    for (const char* id : {"", "a\"b", "a b", "../x", "a]]", "é"})
        EXPECT_FALSE(SimulationObjectInstance::isValidInstanceID(id)) << id;
}
