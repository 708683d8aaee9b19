// The client simulation service on a real core: the simulation protocol over the message bus,
// scenes made by class name, objects placed and messaged, local subscriptions, the object cache
// and load progress. The engine clock is fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include "Serkala/Client/CameraManager.h"
#include "Serkala/ClientCallbackFunctions.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "support/SimulationTestSupport.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace Serkala;
using SimulationTest::MessageRecorder;
using SimulationTest::SimulationEnvironment;
using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

/// A scene with a real graphics scene that records what the service asks of it.
class TestScene : public ClientSimulationScene {
public:
    // The factory hands back a bare pointer as void*, so the type is lost here. The caller has to
    // take the first reference and cast back to the right class.
    static void* factory(const ValueMap&) { return new TestScene(); }
    TestScene() : graphics(new ZylGraphics::Scene()) {}
    ZylGraphics::Scene* getGraphicsScene() const override { return graphics.get(); }
    void setSceneNodePosition(const std::string& id, ZylGraphics::SceneNode* node, const SimulationPosition&) override
    {
        placed.push_back(id);
        // Holding a reference keeps a node alive after the service has let go of it. Tests can
        // then still ask a discarded node for its scene and parent. A null node is recorded as
        // well, but is not added to the graphics scene.
        nodes.emplace_back(node);
        // A node already in this scene is not added a second time, so placing an object again
        // leaves the node count unchanged. The counts checked in the look tests rely on this.
        if (node && node->getScene() != graphics.get())
            graphics->addSceneNode(node);
    }
    void translateSimulationPosition(const std::string&, SimulationPosition&, const ZylEngine::Math::Vector3&) override
    {
    }
    bool intersects(const ZylEngine::Math::Ray&, ZylEngine::Math::Vector3&, ZylEngine::Math::Vector3&, bool) override
    {
        return false;
    }
    RefPointer<ZylGraphics::Scene> graphics;
    std::vector<std::string> placed;
    std::vector<RefPointer<ZylGraphics::SceneNode>> nodes;
};

/// Not a scene, though registered as one.
class NotAScene : public ZylEngine::Base::RefCounted {
public:
    // Objects made here share only the reference counting base with scenes. Asking the service for
    // a scene of this class must therefore end in a dropped packet, not in a scene.
    static void* factory(const ValueMap&) { return new NotAScene(); }
};

/// Answers the server's "Test" by sending it back, counts "OnFrame" and subscribes to the frame
/// when activated.
class EchoComponent : public SimulationObjectComponent {
public:
    static void* factory(const ValueMap&) { return new EchoComponent(); }
    std::string getClassName() const override { return "ClientEchoComponent"; }
    void onRegisterMessageListeners(SimulationObjectInstance& instance) override
    {
        // Each listener is built with this component as its target. Removal passes the component
        // itself and not the listener, so the component need not keep the listeners it made.
        instance.addServerToClientListener(
            "Test", new MemberFunctionClientComponentMessageListener<EchoComponent>(&EchoComponent::onTest, this));
        instance.addClientToClientListener(
            "OnFrame", new MemberFunctionClientComponentMessageListener<EchoComponent>(&EchoComponent::onFrame, this));
    }
    void onUnregisterMessageListeners(SimulationObjectInstance& instance) override
    {
        instance.removeServerToClientListener("Test", this);
        instance.removeClientToClientListener("OnFrame", this);
    }
    void onActivateClient(SimulationObjectInstance& instance, ZylGraphics::SceneNode&,
                          ClientCallbackFunctions* callbacks) override
    {
        // The callbacks may be null, and then no subscription is made. The subscription links a
        // bus message to an instance id and a local message name, not to this component. Two
        // components of one instance therefore ask for the same thing, and the service keeps one
        // entry for both.
        if (callbacks)
            callbacks->getClientSimulationService().addClientMessageSubscription(
                "Application.OnFrame", instance.getInstanceID(), "OnFrame");
    }
    void onTest(const std::string&, const ValueMap& values, SimulationObjectInstance& instance,
                ClientCallbackFunctions&)
    {
        received.push_back(values);
        // The reply is sent by each component that hears the message. An instance of the echo
        // template has two, so one "Test" from the server gives two entries in received and two
        // messages back.
        ClientCallbackFunctions::sendMessageToServer(instance, "Test", values);
    }
    void onFrame(const std::string&, const ValueMap&, SimulationObjectInstance&, ClientCallbackFunctions&) { ++frames; }
    /// "at" fails as a lookup of the standard library does.
    void setValue(const std::string& name, const Variant&) override
    {
        // The text is fixed here because a test looks for it in the log after "Dropped the
        // packet". Other names are accepted and ignored.
        if (name == "at")
            throw std::out_of_range("invalid map<K, T> key");
    }
    // Both records are static, so they add up over all components of all instances and can be read
    // without reaching into an object. They also outlive a test, which is why the fixture clears
    // them before each one.
    static inline std::vector<ValueMap> received;
    static inline int frames = 0;
};

/// A look that cannot be built: its activation throws, as a missing mesh does.
class BrokenLookComponent : public SimulationObjectComponent {
public:
    static void* factory(const ValueMap&) { return new BrokenLookComponent(); }
    std::string getClassName() const override { return "ClientBrokenLookComponent"; }
    void onActivateClient(SimulationObjectInstance&, ZylGraphics::SceneNode& node, ClientCallbackFunctions*) override
    {
        // The child node is attached before the throw, so the activation fails with a half-built
        // look under the object's node. The service then has something to clear away, which a
        // throw on the first line would not show.
        node.addChildNode(new ZylGraphics::SceneNode());
        throw ZylEngine::Exception("The mesh broken.mesh could not be loaded.");
    }
};

// Two components of the same class under different names make the counts tell more. One "OnFrame"
// delivered to one instance raises frames by 2, so 2 means a single delivery, 4 a double one and 0
// none.
const char* const EchoTemplate =
    R"({"components": {"echo": "ClientEchoComponent", "other": "ClientEchoComponent"}, "states": {"default": {}}})";

/// Records every message with its name.
class MessageRecorderAll : public ZylEngine::Base::MessageListener2 {
public:
    void onMessage(const std::string& name, const ValueMap& values) override { heard.push_back({name, values}); }
    std::vector<SimulationTest::HeardMessage> heard;
};

/// Writes its name to a shared log on each call and runs a scripted action; its target is itself.
class LoggingListener : public ClientComponentMessageListener {
public:
    // The log is kept by reference and must outlive the listener. Several listeners write to one
    // log, which turns the order of calls into a list that can be compared. Without an action the
    // listener only logs.
    LoggingListener(std::vector<std::string>& log, std::string name, std::function<void()> action = {})
        : mLog(log), mName(std::move(name)), mAction(std::move(action))
    {
    }
    void onMessage(const std::string&, const ValueMap&, SimulationObjectInstance&, ClientCallbackFunctions&) override
    {
        // The name is written before the action runs, so a listener whose action throws still
        // shows up in the log.
        mLog.push_back(mName);
        if (mAction)
            mAction();
    }
    // Listeners are removed by their target. Returning itself lets a test pass the listener
    // pointer to removeClientToClientListener. The cast is needed because this method is const
    // while the target is a plain void pointer.
    void* getTarget() const override { return const_cast<LoggingListener*>(this); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
    std::function<void()> mAction;
};

/// Logs its name from a handler a listener holds as a member function pointer, and its name, the
/// instance and the message type from one a listener names in its type.
struct Tally : ZylEngine::Base::RefCounted {
    Tally(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void onTick(const std::string&, const ValueMap&, SimulationObjectInstance&, ClientCallbackFunctions&)
    {
        log.push_back(name);
    }
    void onNamedTick(const std::string& type, const ValueMap&, SimulationObjectInstance& instance,
                     ClientCallbackFunctions&)
    {
        // The entry shows which instance and message type reached the handler. For a tally named
        // "tally" called through instance b with "Tick" it reads "tally@b/Tick", so a mixed-up
        // instance or type changes the text.
        log.push_back(name + "@" + instance.getInstanceID() + "/" + type);
    }
    std::vector<std::string>& log;
    std::string name;
};

// Sets up a service on a fresh environment for each test. Packets go in through packet(), time
// moves only through frame(), and the results are read from the service, the recorders and the
// log.
struct ServiceFixture : ::testing::Test {
    SimulationEnvironment env;
    // The extra pointer lets the service be created late, after the classes and templates it needs
    // are in place, and be released early in the destructor.
    std::unique_ptr<RefPointer<ClientSimulationService>> service;

    ServiceFixture()
    {
        // The clock is set before the service exists, so whatever time the service reads while it
        // is built is already the fixed one.
        Timer::setTime(50000.0);
        auto& factory = ZylEngine::Services::ClassFactory::Get();
        // The text lists the base classes a registered class may be used as. NotAScene is entered
        // without ClientSimulationScene, which sets up the case of a class that is known but
        // cannot serve as a scene.
        factory.addClass<TestScene>("TestClientScene", "RefCounted,ClientSimulationScene");
        factory.addClass<NotAScene>("NotAScene", "RefCounted");
        factory.addClass<EchoComponent>("ClientEchoComponent", "RefCounted,Object,SimulationObjectComponent");
        // Template files have to be written before the service is constructed, because the
        // constructor reads them. A file written later would be missing from the template list.
        // The unreadable one is present in each fixture test, so the good templates must load in
        // spite of it.
        env.writeMedia("simulationobjects/echo.simulationobject.json", EchoTemplate);
        env.writeMedia("simulationobjects/broken.simulationobject.json", "{ not json");
        factory.addClass<BrokenLookComponent>("ClientBrokenLookComponent",
                                              "RefCounted,Object,SimulationObjectComponent");
        env.writeMedia("simulationobjects/brokenlook.simulationobject.json",
                       R"({"components": {"echo": "ClientEchoComponent", "look": "ClientBrokenLookComponent"},)"
                       R"( "states": {"default": {}}})");
        service = std::make_unique<RefPointer<ClientSimulationService>>(new ClientSimulationService(env.core()));
        EchoComponent::received.clear();
        EchoComponent::frames = 0;
    }
    ~ServiceFixture() override
    {
        // The service is let go while the environment still stands, since it was built on that
        // environment's core. The clock goes back to zero afterwards so that the fixed time does
        // not reach other tests.
        service.reset();
        Timer::setTime(0.0);
    }

    ClientSimulationService& client() { return **service; }
    void packet(const std::string& name, const ValueMap& values)
    {
        // A packet from the server is imitated by broadcasting the message that the connection
        // would raise. The tests check results on the next line, so they count on the broadcast
        // being handled before it returns.
        env.messages().broadcastMessage("SimulationServerConnection.OnPacket.ClientSimulation." + name, values);
    }
    void frame(double seconds = 0.05)
    {
        // The clock moves before the update is called, so the service sees the new time and a step
        // that matches it.
        Timer::setTime(Timer::getTime() + seconds);
        client().onFrameUpdate(env.core(), float(seconds));
    }
    ValueMap sceneSettings(const std::string& id = "world", const std::string& cls = "TestClientScene")
    {
        ValueMap v;
        v["scene-id"] = Variant(id);
        v["scene-class-name"] = Variant(cls);
        return v;
    }
    ValueMap instanceData(const std::string& id, const std::string& scene = "world",
                          const std::string& templateName = "echo.simulationobject.json")
    {
        // A real instance is built and written out, so the packet has the same value form that the
        // service reads. Only the scene id of the position is set. The source is dropped on
        // return, and the service makes its own object from the values.
        RefPointer<SimulationObjectInstance> source(new SimulationObjectInstance(id, templateName, "default"));
        SimulationPosition position;
        position.setSceneID(scene);
        source->setInitialPosition(position);
        ValueMap values;
        source->writeToValueMap(values);
        ValueMap v;
        v["objectid"] = Variant(id);
        v["instancevalues"] = Variant(values);
        return v;
    }
    // The result is null both when no scene has the id and when the scene held is of another
    // class, so a plain truth check covers both.
    TestScene* scene(const std::string& id = "world") { return dynamic_cast<TestScene*>(client().getSimulationScene(id)); }
};

} // namespace

TEST_F(ServiceFixture, TemplatesLoadAndBrokenOnesAreLogged)
{
    EXPECT_TRUE(SimulationObjectInstance::getSimulationObjectTemplates().count("echo.simulationobject.json"));
    EXPECT_TRUE(env.logged("Error reading SimulationObjectInstance file: simulationobjects/broken.simulationobject.json"));
}

TEST(ClientTemplates, TheProjectTemplatesLoad)
{
    // The templates of the project's media folder, as the program's service loads them.
    SimulationEnvironment env;
    // The project's own templates are copied into the test environment's media, so the service
    // reads them through its usual route. The first check asserts, since the instance built next
    // depends on that template being there.
    const std::filesystem::path media = std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "media" / "simulationobjects";
    for (const auto& file : std::filesystem::directory_iterator(media)) {
        std::ifstream in(file.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        env.writeMedia("simulationobjects/" + file.path().filename().string(), text);
    }
    RefPointer<ClientSimulationService> service(new ClientSimulationService(env.core()));
    ASSERT_TRUE(SimulationObjectInstance::getSimulationObjectTemplates().count("rhodochrosite.simulationobject.json"));
    RefPointer<SimulationObjectInstance> stone(
        new SimulationObjectInstance("s", "rhodochrosite.simulationobject.json", "default"));
    EXPECT_EQ(stone->getValue("info.title").getAsString(), "Rhodochrosite");
}

TEST_F(ServiceFixture, StatusPollingUntilTheServerIsLoaded)
{
    MessageRecorder& status = env.listen("SimulationServerConnection.Send.ServerSimulation.GetStatus");
    MessageRecorder& update = env.listen("ClientSimulationService.OnServerStatusUpdate");
    MessageRecorder& ready = env.listen("ClientSimulationService.OnServerStatusReady");
    MessageRecorder& request = env.listen("SimulationServerConnection.Send.ServerSimulation.RequestObjectData");
    // Ten steps of 0.05 s give two status requests. Polling therefore follows elapsed time and not
    // the number of frames, which would have given ten.
    for (int i = 0; i < 10; ++i)
        frame(0.05); // 0.5 s
    EXPECT_EQ(status.heard.size(), 2u);

    ValueMap loading;
    loading["load-complete"] = Variant(false);
    loading["load-percentage"] = Variant(0.5f);
    packet("Status", loading);
    ASSERT_EQ(update.heard.size(), 1u);
    EXPECT_FLOAT_EQ(update.heard[0].values["load-percentage"].getAsFloat(), 0.5f);
    EXPECT_FLOAT_EQ(client().getServerLoadPercentage(), 0.5f);

    ValueMap ownership;
    // The id "hero" is listed twice and the server is still at half load. The ids must be
    // remembered without being requested yet, and the repeated one has to disappear from the later
    // request.
    ownership["characters"] = Variant(ValueList{Variant("hero"), Variant("hero"), Variant("alt")});
    packet("OwnershipInformation", ownership);
    EXPECT_TRUE(request.heard.empty());

    ValueMap done;
    done["load-complete"] = Variant(true);
    done["load-percentage"] = Variant(1.0f);
    // The finished status sets off two things: the ready message and the held-back request for the
    // owned objects. That request carries "hero" and "alt" in the order they first came, without
    // the second "hero".
    packet("Status", done);
    ASSERT_EQ(ready.heard.size(), 1u);
    ASSERT_EQ(request.heard.size(), 1u);
    const ValueList& ids = request.heard[0].values["object-ids"].getList();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].getString(), "hero");
    EXPECT_EQ(ids[1].getString(), "alt");
    // The count is taken after loading has finished. A further half second, enough for two polls
    // before, must now add none.
    const size_t polled = status.heard.size();
    for (int i = 0; i < 10; ++i)
        frame(0.05);
    EXPECT_EQ(status.heard.size(), polled);
}

TEST_F(ServiceFixture, ScenesObjectsAndMessages)
{
    MessageRecorder& settings = env.listen("ClientSimulationService.OnSceneSettingsReceived");
    MessageRecorder& sentBack = env.listen("SimulationServerConnection.Send.ServerSimulation.SendMessageToInstance");
    packet("SimulationSceneSettings", sceneSettings());
    ASSERT_TRUE(scene());
    EXPECT_EQ(scene()->getSceneID(), "world");
    EXPECT_EQ(scene()->getClientSimulationService(), &client());
    ASSERT_EQ(settings.heard.size(), 1u);

    packet("InstanceData", instanceData("obj1"));
    SimulationObjectInstance* object = client().getSimulationObjectInstance("obj1");
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->isActiveClient());
    // The object is placed as soon as its data arrives, because its scene is already held. The
    // list has one entry, so it was placed once.
    EXPECT_EQ(scene()->placed, std::vector<std::string>{"obj1"});

    // Two components subscribed to the frame: one entry, one call a frame each.
    EXPECT_EQ(client().getClientMessageSubscriptions().at("Application.OnFrame").at("obj1").size(), 1u);
    env.messages().broadcastMessage("Application.OnFrame", ValueMap());
    EXPECT_EQ(EchoComponent::frames, 2);

    ValueMap inner;
    inner["answer"] = Variant(42);
    ValueMap message;
    message["instance-id"] = Variant("obj1");
    message["scene-id"] = Variant("world");
    message["message-type"] = Variant("Test");
    message["values"] = Variant(inner);
    packet("SendMessageToInstance", message);
    // One packet reaches both echo components, and each sends its own reply, hence 2 and 2. The
    // inner map must arrive unwrapped: "answer" is read directly from the received values.
    ASSERT_EQ(EchoComponent::received.size(), 2u);
    EXPECT_EQ(EchoComponent::received[0]["answer"].getInteger(), 42);
    ASSERT_EQ(sentBack.heard.size(), 2u);
    EXPECT_EQ(sentBack.heard[0].values["message-type"].getString(), "Test");
    EXPECT_EQ(sentBack.heard[0].values["instance-id"].getString(), "obj1");

    // A message to an unknown instance changes nothing.
    message["instance-id"] = Variant("nobody");
    packet("SendMessageToInstance", message);
    EXPECT_EQ(EchoComponent::received.size(), 2u);

    // A second InstanceData for the id deactivates the first: no ghost subscription.
    RefPointer<SimulationObjectInstance> first(object);
    packet("InstanceData", instanceData("obj1"));
    EXPECT_FALSE(first->isActiveClient());
    EXPECT_NE(client().getSimulationObjectInstance("obj1"), first.get());
    EchoComponent::frames = 0;
    env.messages().broadcastMessage("Application.OnFrame", ValueMap());
    // Two calls come from the two components of the new object. If the old object were still being
    // called, its components would raise the count above 2.
    EXPECT_EQ(EchoComponent::frames, 2);

    // An object of a scene not held stays inactive; deactivation forgets ids.
    packet("InstanceData", instanceData("far", "elsewhere"));
    // The object is held although its scene is not, so it can be looked up but is not active. The
    // list passed next mixes an active object, an inactive one and an unknown id, and must work
    // for all three.
    EXPECT_FALSE(client().getSimulationObjectInstance("far")->isActiveClient());
    client().deactivateSimulationObjects({"obj1", "far", "unknown"});
    EXPECT_FALSE(client().getSimulationObjectInstance("obj1"));
    EXPECT_FALSE(client().getSimulationObjectInstance("far"));
    EXPECT_FALSE(client().getGraphicsScene("elsewhere"));
}

TEST_F(ServiceFixture, AnObjectWhoseLookCannotBeBuiltLeavesTheOldOnePlaced)
{
    packet("SimulationSceneSettings", sceneSettings());
    packet("InstanceData", instanceData("obj1"));
    RefPointer<SimulationObjectInstance> first(client().getSimulationObjectInstance("obj1"));
    ASSERT_TRUE(first && first->isActiveClient());
    ZylGraphics::Scene& graphics = *scene()->graphics;
    // This is the starting count for the rest of the test. Each failed activation has to bring the
    // scene back to exactly one node.
    ASSERT_EQ(graphics.getSceneNodeCount(), 1u);

    // A new form of the object whose look fails, and a new object whose look fails.
    packet("InstanceData", instanceData("obj1", "world", "brokenlook.simulationobject.json"));
    // The exception from the component ends the handling of this packet only. It is logged under
    // the packet's name and does not come out of the broadcast, or the test would stop here.
    EXPECT_TRUE(env.logged("Dropped the packet ClientSimulation.InstanceData"));
    packet("InstanceData", instanceData("obj2", "world", "brokenlook.simulationobject.json"));

    // The old object must still be the one under its id, so the new form may take its place only
    // after its activation has worked. For obj2 there was nothing to fall back on, and the id
    // stays unknown.
    EXPECT_EQ(client().getSimulationObjectInstance("obj1"), first.get());
    EXPECT_TRUE(first->isActiveClient());
    EXPECT_FALSE(client().getSimulationObjectInstance("obj2"));
    // Only the old object's node is in the scene, and the failed looks left no node anywhere.
    ASSERT_EQ(graphics.getSceneNodeCount(), 1u);
    // The nodes list also holds those of failed objects if they were placed before the throw. Such
    // a node has to be out of the scene and without a parent, while the first object's own node is
    // skipped.
    for (const auto& node : scene()->nodes)
        if (node.get() != first->getSceneNode()) {
            EXPECT_EQ(node->getScene(), nullptr);
            EXPECT_EQ(node->getParentSceneNode(), nullptr);
        }
    // The old object still hears its frame once per component; the failed ones not at all.
    EchoComponent::frames = 0;
    env.messages().broadcastMessage("Application.OnFrame", ValueMap());
    EXPECT_EQ(EchoComponent::frames, 2);
}

TEST_F(ServiceFixture, MalformedPacketsAreLoggedAndDropped)
{
    MessageRecorder& settings = env.listen("ClientSimulationService.OnSceneSettingsReceived");
    ValueMap noClass;
    noClass["scene-id"] = Variant("a");
    ValueMap badStatus;
    badStatus["load-complete"] = Variant("yes");
    badStatus["load-percentage"] = Variant(0.5f);
    ValueMap badOrientation;
    badOrientation["instanceid"] = Variant(3);
    ValueMap badDigests;
    badDigests["scene-id"] = Variant("world");
    badDigests["object-digests"] = Variant(ValueList{Variant(1)});
    ValueMap badInstance;
    badInstance["objectid"] = Variant("x");
    badInstance["instancevalues"] = Variant(std::string("not a map"));
    // The cases cover a missing field, an unknown class, a class that is no scene, a wrong value
    // type, an empty map and a wrong type inside a list. Each has to fail on its own without
    // changing what the service holds.
    const std::pair<const char*, ValueMap> cases[] = {
        {"SimulationSceneSettings", noClass},
        {"SimulationSceneSettings", sceneSettings("b", "NoSuchScene")},
        {"SimulationSceneSettings", sceneSettings("c", "NotAScene")},
        {"Status", badStatus},
        {"Status", ValueMap()},
        {"NotifyOrientationChanged", badOrientation},
        {"SceneObjectDigests", badDigests},
        {"InstanceData", badInstance},
    };
    for (const auto& [name, values] : cases) {
        // Several cases share a packet name, so the search for the log text alone could be
        // satisfied by an earlier case. Comparing the number of lines before and after shows that
        // this very packet was logged.
        const size_t lines = env.log->lines.size();
        packet(name, values);
        EXPECT_GT(env.log->lines.size(), lines) << name;
        EXPECT_TRUE(env.logged("Dropped the packet ClientSimulation." + std::string(name))) << name;
    }
    EXPECT_TRUE(settings.heard.empty());
    EXPECT_FALSE(client().getSimulationScene("c"));
    EXPECT_FALSE(client().getSimulationObjectInstance("x"));
    // The bad status carried a text where a boolean belongs. It must not be taken as true and end
    // the wait for the server.
    EXPECT_FALSE(client().getServerLoaded());
    // The next good packet works.
    packet("SimulationSceneSettings", sceneSettings());
    EXPECT_TRUE(scene());
    EXPECT_EQ(settings.heard.size(), 1u);

    // A value change that a component fails with a standard-library error drops only that packet.
    packet("InstanceData", instanceData("obj1"));
    ValueMap change;
    change["instanceid"] = Variant("obj1");
    // The name has two parts: the component "echo" in the template and the value "at" within it.
    // This leads the change to the component's setValue, which throws for that name.
    change["name"] = Variant("echo.at");
    change["value"] = Variant(1);
    packet("NotifyValueChanged", change);
    EXPECT_TRUE(env.logged("Dropped the packet ClientSimulation.NotifyValueChanged: invalid map<K, T> key"));
    // A scene made right after the failure shows that the service goes on handling packets.
    packet("SimulationSceneSettings", sceneSettings("second"));
    EXPECT_TRUE(scene("second"));
}

// A cached object is the instance's full form as JSON, its position an object value: it is read
// back with the position.
TEST_F(ServiceFixture, CachedObjectsKeepTheirPositions)
{
    // The closing slash is needed because the test builds the file paths by joining text to this
    // root.
    const std::string root = (env.dir / "cache").string() + "/";
    client().setCacheDirectory(root);
    std::filesystem::create_directories(root + "objects");
    RefPointer<SimulationObjectInstance> source(new SimulationObjectInstance("c1", "echo.simulationobject.json", "default"));
    SimulationPosition position;
    position.setSceneID("world");
    // The numbers 1.5, -2 and 300.25 are exact in binary floating point. The orientation has
    // length one, since 0.36 and 0.64 add up to 1, so bringing it to unit length would not be
    // expected to move it.
    position.setPosition(ZylEngine::Math::Vector3(1.5f, -2.0f, 300.25f));
    position.setOrientation(ZylEngine::Math::Quaternion(0.0f, 0.6f, 0.0f, 0.8f));
    position.setLOD(2);
    source->setInitialPosition(position);
    ValueMap values;
    source->writeToValueMap(values);
    std::string json;
    ZylEngine::Tools::writeValueMapToJSON(values, json);
    std::ofstream(root + "objects/c1.gameobject.json", std::ios::binary) << json;
    std::ofstream(root + "objects/c1.checksum.txt", std::ios::binary) << "aaa";

    // The call only queues the id. The file is read during a later frame, so the lookup has to
    // wait for the frame() below.
    client().loadCachedObjects({"c1"}, true);
    frame();
    SimulationObjectInstance* cached = client().getSimulationObjectInstance("c1");
    ASSERT_TRUE(cached);
    const SimulationPosition& read = cached->getPosition();
    EXPECT_EQ(read.getSceneID(), "world");
    EXPECT_EQ(read.getPosition(), position.getPosition());
    EXPECT_EQ(read.getOrientation(), position.getOrientation());
    EXPECT_EQ(read.getLOD(), 2);
}

TEST_F(ServiceFixture, CacheAndLoadProgress)
{
    // With nothing requested the progress is 1, not 0 and not a division by zero.
    EXPECT_FLOAT_EQ(client().getLoadPercentage(), 1.0f);
    const std::string root = (env.dir / "cache").string() + "/";
    client().setCacheDirectory(root);
    std::filesystem::create_directories(root + "objects");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(root + "objects/" + name, std::ios::binary) << text;
    };
    // Four complete object files are written, so an object that is not taken from the cache is
    // turned down for its checksum and not for lack of data.
    for (const char* id : {"c1", "c2", "s1", "s2"}) {
        ValueMap values = instanceData(id)["instancevalues"].getMap();
        ValueMap position; // the position's value-map form, as files from outside carry it
        position["scene-id"] = Variant("world");
        values["position"] = Variant(position);
        std::string json;
        ZylEngine::Tools::writeValueMapToJSON(values, json);
        write(std::string(id) + ".gameobject.json", json);
    }
    // Only c1 and c2 will match the checksums in the digest list. s1 holds an outdated one, and s2
    // differs from "ccc" by its line end alone, because the text is compared as it stands.
    write("c1.checksum.txt", "aaa");
    write("c2.checksum.txt", "bbb");
    write("s1.checksum.txt", "old");
    write("s2.checksum.txt", "ccc\n"); // a trailing newline does not match
    // A file outside the object folder that a crafted id would reach.
    std::ofstream(root + "escape.checksum.txt") << "zzz";

    packet("SimulationSceneSettings", sceneSettings());
    MessageRecorder& request = env.listen("SimulationServerConnection.Send.ServerSimulation.RequestObjectData");
    auto digest = [](const std::string& id, const std::string& checksum) {
        ValueMap d;
        d["object-id"] = Variant(id);
        d["checksum"] = Variant(checksum);
        d["position"] = Variant(static_cast<ZylEngine::Base::Serializable*>(new SimulationPosition()));
        return Variant(d);
    };
    ValueMap digests;
    digests["scene-id"] = Variant("world");
    digests["object-digests"] =
        Variant(ValueList{digest("c1", "aaa"), digest("c2", "bbb"), digest("s1", "new"), digest("s2", "ccc"),
                          digest("../escape", "zzz"), digest("a/b", "")});
    // Six digests are sorted into two groups. c1 and c2 match and go to the cache queue. s1, s2,
    // "../escape" and "a/b" go to the server in a single request of four ids. Progress is measured
    // over all six.
    packet("SceneObjectDigests", digests);
    EXPECT_EQ(client().getObjectsLoadingFromCacheRemaining(), 2);
    EXPECT_EQ(client().getObjectsLoadingFromCacheRequested(), 2);
    ASSERT_EQ(request.heard.size(), 1u);
    EXPECT_EQ(request.heard[0].values["object-ids"].getList().size(), 4u);
    EXPECT_EQ(client().getObjectsLoadingFromServerRequested(), 4);
    EXPECT_FLOAT_EQ(client().getLoadPercentage(), 0.0f);
    // The file that this id would lead to does exist, with "zzz" in it. Its content not coming
    // back shows that the id is refused before a path outside the object folder is read.
    EXPECT_EQ(client().getCachedObjectChecksum("../escape"), "");

    frame(); // last queued first
    EXPECT_TRUE(client().getSimulationObjectInstance("c2"));
    EXPECT_FALSE(client().getSimulationObjectInstance("c1"));
    // One frame loads one cached object, so 1 of 6 is done. The second frame brings 2 of 6, three
    // objects from the server make it 5 of 6, and "a/b" completes it.
    EXPECT_FLOAT_EQ(client().getLoadPercentage(), 1.0f / 6.0f);
    frame();
    EXPECT_FLOAT_EQ(client().getLoadPercentage(), 2.0f / 6.0f);
    packet("InstanceData", instanceData("s1"));
    packet("InstanceData", instanceData("s2"));
    packet("InstanceData", instanceData("../escape"));
    EXPECT_FLOAT_EQ(client().getLoadPercentage(), 5.0f / 6.0f);
    packet("InstanceData", instanceData("a/b"));
    EXPECT_FLOAT_EQ(client().getLoadPercentage(), 1.0f);

    // Cached objects are placed by the next digest list of their scene.
    EXPECT_FALSE(client().getSimulationObjectInstance("c1")->isActiveClient());
    digests["object-digests"] = Variant(ValueList{digest("c1", "aaa")});
    packet("SceneObjectDigests", digests);
    EXPECT_TRUE(client().getSimulationObjectInstance("c1")->isActiveClient());

    // Ids queued without setting the count keep the progress within 0..1.
    client().loadCachedObjects({"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"}, false);
    EXPECT_GE(client().getLoadPercentage(), 0.0f);
    EXPECT_LE(client().getLoadPercentage(), 1.0f);
    // Two dots contain no slash but would still name a parent folder, so they are refused. Letters
    // of both cases, digits, dash and underscore pass.
    EXPECT_FALSE(ClientSimulationService::isCacheableID(".."));
    EXPECT_TRUE(ClientSimulationService::isCacheableID("A-b_9"));
}

TEST_F(ServiceFixture, SubscriptionsComeAndGo)
{
    packet("SimulationSceneSettings", sceneSettings());
    packet("InstanceData", instanceData("a"));
    client().addClientMessageSubscription("Game.Tick", "a", "OnFrame");
    // The same subscription is made twice on purpose. The broadcast then gives 2 calls, one for
    // each component, where a second entry would have given 4.
    client().addClientMessageSubscription("Game.Tick", "a", "OnFrame");
    env.messages().broadcastMessage("Game.Tick", ValueMap());
    EXPECT_EQ(EchoComponent::frames, 2);
    // Adding twice does not have to be undone twice: one removal ends the subscription. The
    // message name goes from the map too, as no subscriber is left under it.
    client().removeClientMessageSubscription("Game.Tick", "a", "OnFrame");
    EXPECT_FALSE(client().getClientMessageSubscriptions().count("Game.Tick"));
    env.messages().broadcastMessage("Game.Tick", ValueMap());
    EXPECT_EQ(EchoComponent::frames, 2);
    client().addClientMessageSubscription("Game.Tick", "a", "OnFrame");
    env.messages().broadcastMessage("Game.Tick", ValueMap());
    // The count was not reset, so 4 is the earlier 2 plus 2 from the renewed subscription.
    // Removing the last entry must not stop a later one from working.
    EXPECT_EQ(EchoComponent::frames, 4);
}

TEST_F(ServiceFixture, SubscribedDeliveriesFollowListenerChanges)
{
    packet("SimulationSceneSettings", sceneSettings());
    std::vector<std::string> log;
    std::map<std::string, RefPointer<SimulationObjectInstance>> held;
    std::map<std::string, RefPointer<LoggingListener>> listeners;
    for (const std::string id : {"a", "b", "c", "d"}) {
        packet("InstanceData", instanceData(id));
        held[id] = client().getSimulationObjectInstance(id);
        listeners[id] = new LoggingListener(log, id);
        // Each instance gets a listener that logs the instance's id. The subscription turns
        // "Game.Tick" on the bus into "Tick" on the instance, so the log shows which instances
        // were reached and in what order.
        held[id]->addClientToClientListener("Tick", listeners[id].get());
        client().addClientMessageSubscription("Game.Tick", id, "Tick");
    }
    // The log is cleared first and returned by value, so each comparison sees the calls of one
    // message only.
    const auto tick = [&] {
        log.clear();
        env.messages().broadcastMessage("Game.Tick", ValueMap());
        return log;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(tick(), (Names{"a", "b", "c", "d"}));
    // The message is repeated with nothing changed in between, so anything the service keeps from
    // the first delivery has to give the same result again.
    EXPECT_EQ(tick(), (Names{"a", "b", "c", "d"}));

    // Changed between messages: the next message sees the change.
    held["c"]->removeClientToClientListener("Tick", listeners["c"].get());
    RefPointer<LoggingListener> second(new LoggingListener(log, "a2"));
    held["a"]->addClientToClientListener("Tick", second.get());
    EXPECT_EQ(tick(), (Names{"a", "a2", "b", "d"}));
    held["a"]->removeClientToClientListener("Tick", second.get());
    held["c"]->addClientToClientListener("Tick", listeners["c"].get());
    EXPECT_EQ(tick(), (Names{"a", "b", "c", "d"}));

    // Listeners of every kind are called in their order, with the message type and their own
    // instance, by the service and by the instance alike. A handler's object that dies while its
    // listeners stay listed is no longer called.
    RefPointer<Tally> tally(new Tally(log, "tally"));
    using ByPointer = MemberFunctionClientComponentMessageListener<Tally>;
    using Named = MemberFunctionClientComponentMessageListener<Tally, &Tally::onNamedTick>;
    held["b"]->addClientToClientListener("Tick", new ByPointer(&Tally::onTick, tally.get()));
    held["b"]->addClientToClientListener("Tick", new Named(tally.get()));
    held["c"]->addClientToClientListener("Tick", new Named(tally.get()));
    EXPECT_EQ(tick(), (Names{"a", "b", "tally", "tally@b/Tick", "c", "tally@c/Tick", "d"}));
    log.clear();
    // The instance is called directly, without the bus or a subscription, so only the listeners of
    // b answer. Their order is the same as in the service's delivery.
    held["b"]->onMessageClientToClient("Tick", ValueMap(), client().getClientCallbackFunctions());
    EXPECT_EQ(log, (Names{"b", "tally", "tally@b/Tick"}));
    // This was the test's only reference to the tally. The three listeners stay in the lists of b
    // and c but must not keep it alive or call it, so the next message brings back the four plain
    // names.
    tally = nullptr;
    EXPECT_EQ(tick(), (Names{"a", "b", "c", "d"}));

    // Changed by a handler during a message: an instance not yet reached is reached as it stands
    // then; the instance whose handler made the change finishes the list it started with.
    RefPointer<LoggingListener> extra(new LoggingListener(log, "d2"));
    bool changed = false;
    // The exchange makes the changes happen during the first message only. On later messages the
    // flag is already true and the listener just logs its name.
    RefPointer<LoggingListener> changer(new LoggingListener(log, "a-changer", [&] {
        if (std::exchange(changed, true))
            return;
        held["b"]->removeClientToClientListener("Tick", listeners["b"].get());
        held["d"]->addClientToClientListener("Tick", extra.get());
        held["a"]->removeClientToClientListener("Tick", listeners["a"].get());
    }));
    // Taking the plain listener out and adding it again puts it behind the changer. It is
    // therefore still waiting to be called when the changer removes it, which is the case to be
    // tested.
    held["a"]->removeClientToClientListener("Tick", listeners["a"].get());
    held["a"]->addClientToClientListener("Tick", changer.get());
    held["a"]->addClientToClientListener("Tick", listeners["a"].get());
    RefPointer<Tally> late(new Tally(log, "late"));
    held["a"]->addClientToClientListener("Tick", new Named(late.get()));
    // During this message b is already silent and d already calls "d2", as both are reached after
    // the change. The plain "a" is still called once, since the list of a was fixed when its
    // delivery began. In the second message it is gone.
    EXPECT_EQ(tick(), (Names{"a-changer", "a", "late@a/Tick", "c", "d", "d2"}));
    EXPECT_EQ(tick(), (Names{"a-changer", "late@a/Tick", "c", "d", "d2"}));
    // The target of this listener is the tally, so the tally is what identifies it for removal,
    // although the listener itself was never kept.
    held["a"]->removeClientToClientListener("Tick", late.get());

    // A throwing handler is logged and the message goes on to the next instance.
    RefPointer<LoggingListener> thrower(new LoggingListener(log, "c-throws", [] { throw std::runtime_error("boom"); }));
    held["c"]->removeClientToClientListener("Tick", listeners["c"].get());
    held["c"]->addClientToClientListener("Tick", thrower.get());
    held["c"]->addClientToClientListener("Tick", listeners["c"].get());
    // The plain "c" comes after the thrower in the same list and is missing: the exception ends
    // the delivery for instance c. Instance d comes next and gets its full list.
    EXPECT_EQ(tick(), (Names{"a-changer", "c-throws", "d", "d2"}));
    EXPECT_TRUE(env.logged("boom"));

    // An instance taken out by a handler stays whole until the message has been delivered.
    RefPointer<LoggingListener> remover(new LoggingListener(log, "c-removes", [&] {
        // The test's own reference goes first, so that after the service removes d nothing in the
        // test keeps the instance alive. What is left is up to the delivery in progress.
        held.erase("d");
        client().deactivateSimulationObjects({"d"});
    }));
    held["c"]->removeClientToClientListener("Tick", thrower.get());
    held["c"]->removeClientToClientListener("Tick", listeners["c"].get());
    held["c"]->addClientToClientListener("Tick", remover.get());
    // d was removed before its turn but still receives this message in full. The next message
    // leaves it out. The remover runs again then, and asking for an id that is already gone does
    // no harm.
    EXPECT_EQ(tick(), (Names{"a-changer", "c-removes", "d", "d2"}));
    EXPECT_FALSE(client().getSimulationObjectInstance("d"));
    EXPECT_EQ(tick(), (Names{"a-changer", "c-removes"}));
}

TEST_F(ServiceFixture, EveryRequestGoesOutWithItsFields)
{
    RefPointer<MessageRecorderAll> sent(new MessageRecorderAll());
    // The pattern catches whatever is sent to the server, so a request under an unexpected name,
    // or one sent in addition, is noticed as well.
    env.messages().addListener("SimulationServerConnection.Send.*", sent.get());
    SimulationPosition where;
    where.setSceneID("world");
    // A row pairs a call with the last part of the message name it must send and the complete set
    // of field names. A new request of the service can be covered by adding a row.
    struct Row {
        std::function<void()> call;
        const char* packet;
        std::vector<std::string> fields;
    };
    // The id that addPositionListener returns is caught here, because the row's call returns
    // nothing.
    std::string listener;
    const Row rows[] = {
        {[&] { client().addSimulationSceneSubscriber("world", 1, 2, 3); }, "Subscribe", {"sceneid", "lod", "page-x", "page-z"}},
        {[&] { client().removeSimulationSceneSubscriber("world", 1, 2, 3); }, "Unsubscribe", {"sceneid", "lod", "page-x", "page-z"}},
        {[&] { client().loadSimulationScene("world"); }, "RequestSceneData", {"scene-id"}},
        {[&] { client().requestOwnedObjectsFromServer(); }, "RequestObjectData", {"object-ids"}},
        {[&] { client().requestObjectFromServer("a"); }, "RequestObjectData", {"object-id"}},
        {[&] { client().requestObjectsFromServer({"a", "b"}, false); }, "RequestObjectData", {"object-ids"}},
        {[&] { listener = client().addPositionListener(where); }, "AddPositionListener", {"listner-id", "position"}},
        {[&] { client().removePositionListener("l1"); }, "RemovePositionListener", {"listner-id"}},
        {[&] { client().addObjectListener("a"); }, "AddObjectListeners", {"object-ids"}},
        {[&] { client().addObjectListners({"a", "b"}); }, "AddObjectListeners", {"object-ids"}},
        {[&] { client().removeObjectListener("a"); }, "RemoveObjectListeners", {"object-ids"}},
        {[&] { client().removeObjectListeners({"a"}); }, "RemoveObjectListeners", {"object-ids"}},
        {[&] { client().addObjectSceneListener("a"); }, "AddObjectSceneListeners", {"object-ids"}},
        {[&] { client().addObjectSceneListners({"a"}); }, "AddObjectSceneListeners", {"object-ids"}},
        {[&] { client().removeObjectSceneListener("a"); }, "RemoveObjectSceneListeners", {"object-ids"}},
        {[&] { client().removeObjectSceneListeners({"a"}); }, "RemoveObjectSceneListeners", {"object-ids"}},
        {[&] { client().requestSceneObjectDigests(where); }, "RequestSceneObjectDigests", {"position"}},
        {[&] {
             RefPointer<SimulationObjectInstance> o(new SimulationObjectInstance());
             o->setInstanceID("o");
             ClientCallbackFunctions::sendMessageToServer(*o, "Poke", ValueMap());
         },
         "SendMessageToInstance",
         {"instance-id", "message-type", "values"}},
    };
    for (const Row& row : rows) {
        // The recorder is emptied before each call, so exactly one message has to come from that
        // call alone.
        sent->heard.clear();
        row.call();
        ASSERT_EQ(sent->heard.size(), 1u) << row.packet;
        EXPECT_EQ(sent->heard[0].name, std::string("SimulationServerConnection.Send.ServerSimulation.") + row.packet);
        std::vector<std::string> keys;
        // Only the names of the fields are compared, not their values. A missing field and an
        // extra one both fail.
        for (const auto& [key, value] : sent->heard[0].values)
            keys.push_back(key);
        std::vector<std::string> expected = row.fields;
        // The rows list the fields in a readable order, while the keys collected from the value
        // map are expected in sorted order. Without the sort, rows such as the subscriptions would
        // fail on order alone.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << row.packet;
    }
    EXPECT_FALSE(listener.empty());
    // The requests by list merge into the server queue; the single request touches no queue.
    EXPECT_EQ(client().getObjectsLoadingFromServerRemaining(), 2);
    // The list request was made with false as its second argument. Its two ids wait in the queue
    // but do not raise the count that progress is measured against.
    EXPECT_EQ(client().getObjectsLoadingFromServerRequested(), 0);
    // The recorder belongs to this test, so it leaves the bus before its reference ends.
    env.messages().removeListener("SimulationServerConnection.Send.*", sent.get());
}

TEST_F(ServiceFixture, ASecondSceneOfAnIdTakesItsObjectsOutFirst)
{
    packet("SimulationSceneSettings", sceneSettings());
    packet("InstanceData", instanceData("obj1"));
    RefPointer<SimulationObjectInstance> object(client().getSimulationObjectInstance("obj1"));
    ASSERT_TRUE(object->isActiveClient());
    // Holding the first scene keeps its address in use, so the inequality below really shows a
    // different scene under the same id.
    RefPointer<ClientSimulationScene> first(client().getSimulationScene("world"));
    packet("SimulationSceneSettings", sceneSettings());
    EXPECT_NE(client().getSimulationScene("world"), first.get());
    // The object has left the old scene but is not forgotten. Putting it into the new scene at
    // once is not expected; that waits for the digest list.
    EXPECT_FALSE(object->isActiveClient());
    EchoComponent::frames = 0;
    env.messages().broadcastMessage("Application.OnFrame", ValueMap());
    EXPECT_EQ(EchoComponent::frames, 0); // no ghost subscription
    // The next digest list of the scene places it again.
    ValueMap d;
    d["object-id"] = Variant("obj1");
    d["checksum"] = Variant("x");
    // The digest gives a checksum for an object the service already holds. The check that follows
    // is made on the same object as before, so it is placed again and not replaced by a newly
    // loaded one.
    d["position"] = Variant(static_cast<ZylEngine::Base::Serializable*>(new SimulationPosition()));
    ValueMap digests;
    digests["scene-id"] = Variant("world");
    digests["object-digests"] = Variant(ValueList{Variant(d)});
    packet("SceneObjectDigests", digests);
    EXPECT_TRUE(object->isActiveClient());
}
