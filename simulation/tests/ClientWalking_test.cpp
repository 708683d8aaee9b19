// A character walks on the paged client scene: the library registered on a recording core with
// the terrain library, page files in a temporary folder loaded by the pool's workers, the client
// service on the message bus and a fixed engine clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Serkala/Client/CameraManager.h"
#include "Serkala/Client/PagedClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/MovementComponents.h"
#include "Serkala/ServerCallbackFunctions.h"
#include "Serkala/ServerSimulationService.h"
#include "Serkala/ServerSpacialService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "TerrainTestSupport.h"
#include "worldsupport/LockedLog.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/StringTools.h"
#include "ZylGraphics/Scene/SceneNode.h"
#include "ZylPagedTerrain/TerrainPageFiles.h"

using namespace Serkala;
using ZylEngine::Math::Vector3;
using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Keeps the values of each message it hears and drops the message name. Registered for one name
// only, it needs no other way to tell messages apart.
class Recorder : public ZylEngine::Base::MessageListener2 {
public:
    std::vector<ValueMap> heard;
    void onMessage(const std::string&, const ValueMap& values) override { heard.push_back(values); }
};

constexpr float GroundHeight = 3.0f;

// Plays the server's side of the bus by hand: packet() feeds the client service, toServer collects
// what the client sends back, and frame() moves clock and components together. The environment is
// declared first because the log attaches to its core while the members are being built.
struct WalkingFixture : ::testing::Test {
    TerrainTest::TerrainEnvironment env;
    RefPointer<Recorder> toServer{new Recorder()};
    RefPointer<ClientSimulationService> service;
    RefPointer<WorldTest::LockedLog> log{WorldTest::LockedLog::attach(env.core())};

    WalkingFixture()
    {
        // Sets the engine clock to a known value; from here on it moves only when a test or
        // frame() sets it, so report intervals and speed checks give the same result on each run.
        Timer::setTime(1000.0);
        RefPointer<GameSimulationLibrary> library(new GameSimulationLibrary());
        // Must be read before initialize: it tells whether the static lists were already filled by
        // an earlier fixture in this process.
        const bool prepared = !SimulationObjectComponent::Everyone.empty();
        library->initialize(env.core(), ValueMap());
        if (prepared) {
            // The lists are static and outlive the fixture. When they were filled before, cutting
            // them to 3, 2 and 1 entries drops whatever a repeated initialize appended.
            SimulationObjectComponent::Everyone.resize(3);
            SimulationObjectComponent::Owner.resize(2);
            SimulationObjectComponent::Server.resize(1);
        }
        // The component's name in this file, move, is the one movement() looks up.
        TerrainTest::writeFile(env.folder.path() / "simulationobjects/walker.simulationobject.json",
                               R"({"components": {"move": "InertialMovementComponent"}, "states": {"default": {}}})");
        // The tag equals the message type that a taken move broadcasts, and trap.messagetype sets
        // the value messagetype on the component called trap.
        TerrainTest::writeFile(env.folder.path() / "simulationobjects/trap.simulationobject.json",
                               R"({"tags": ["Movement.OnCreatureMoved"], "components": {"trap": "ProximityTriggerComponent"},
                                   "states": {"default": {"values": {"trap.messagetype": "Trap.Sprung"}}}})");
        // Flat ground at 3 on the LOD-0 pages the walk can reach; the rest is the fallback at −500.
        const std::vector<float> flat(18 * 18, GroundHeight);
        // Five pages in x by three in z gives 15 files of 18 × 18 = 324 heights. They have to
        // exist before a test opens the scene and its pages start loading.
        for (int x = -1; x <= 3; ++x)
            for (int z = -1; z <= 1; ++z)
                TerrainTest::writeFile(env.folder.path() / ZylPagedTerrain::getHeightFilePath("terrain", 0, x, z),
                                       TerrainTest::heightFileBytes(18, TerrainTest::heightBlock(flat)));
        service = new ClientSimulationService(env.core());
        // The name under which the client hands over messages meant for the server; listening here
        // stands in for a connection.
        bus().addListener("SimulationServerConnection.Send.ServerSimulation.SendMessageToInstance", toServer.get());
    }
    ~WalkingFixture() override
    {
        // Waits for page loads still running on the workers before the service, and with it the
        // scene, is let go.
        env.finishTasks();
        service = nullptr;
        Timer::setTime(0.0);
    }

    ZylEngine::Services::MessageService& bus() { return env.RecordingTest::RecordingEnvironment::messages(); }
    // Broadcasts the values under the name of an incoming packet, so the service handles them as
    // if the server had sent them, without a network.
    void packet(const std::string& name, const ValueMap& values)
    {
        bus().broadcastMessage("SimulationServerConnection.OnPacket.ClientSimulation." + name, values);
    }
    // Opens the scene the way a settings packet does. The page size of 120 is the number behind
    // the page arithmetic in the tests: x = 120 on page 0 is x = 0 on page 1. The result is null
    // if the scene is missing or of another class.
    PagedClientSimulationScene* openScene()
    {
        ValueMap values;
        values["page-size"] = Variant(120);
        values["child-pages"] = Variant(4);
        ValueMap terrain;
        // The same name the constructor passes to getHeightFilePath, so the scene finds the height
        // files written there.
        terrain["resource-path"] = Variant("terrain");
        ValueMap geometry;
        geometry["terrain"] = Variant(terrain);
        ValueMap settings;
        settings["scene-id"] = Variant("world");
        settings["scene-class-name"] = Variant("PagedClientSimulationScene");
        settings["scene-values"] = Variant(values);
        settings["scene-geometry"] = Variant(geometry);
        packet("SimulationSceneSettings", settings);
        return dynamic_cast<PagedClientSimulationScene*>(service->getSimulationScene("world"));
    }
    // Builds a temporary instance only to turn it into a value map, then sends that map as a
    // packet. The pointer returned is the service's own instance, not the temporary one, and is
    // null if the service made none. The id is fixed, so a fixture can hold one such object at a
    // time.
    SimulationObjectInstance* placeWalker(const Vector3& local, int pageX = 0, int pageZ = 0)
    {
        RefPointer<SimulationObjectInstance> source(
            new SimulationObjectInstance("walker", "walker.simulationobject.json", "default"));
        SimulationPosition position;
        position.setSceneID("world");
        position.setLOD(0);
        position.setPageX(pageX);
        position.setPageZ(pageZ);
        position.setPosition(local);
        source->setInitialPosition(position);
        ValueMap values;
        source->writeToValueMap(values);
        ValueMap v;
        v["objectid"] = Variant("walker");
        v["instancevalues"] = Variant(values);
        packet("InstanceData", v);
        return service->getSimulationObjectInstance("walker");
    }
    // Null when the object has no component called move or when it is of another class.
    InertialMovementComponent* movement(SimulationObjectInstance& walker)
    {
        return dynamic_cast<InertialMovementComponent*>(walker.getComponent("move"));
    }
    // Sends a movement direction as player input would. A frame uses the inertia up, so continuous
    // walking needs a call before each frame.
    void inject(SimulationObjectInstance& walker, const Vector3& direction)
    {
        ValueMap values;
        values["movement"] = Variant(direction);
        walker.onMessageClientToClient("InjectInertia", values, service->getClientCallbackFunctions());
    }
    // The clock moves first so that code reading the time during OnFrame already sees the end of
    // the frame, in step with the delta it is handed. The environment's own frame follows the
    // message.
    void frame(float delta)
    {
        Timer::setTime(Timer::getTime() + delta);
        ValueMap values;
        values["delta"] = Variant(delta);
        bus().broadcastMessage("Application.OnFrame", values);
        env.frame(delta);
    }
    // Counts only packets whose message-type is OnMoved. at() throws if a packet lacks that key.
    int movedReports() const
    {
        int count = 0;
        for (const ValueMap& packet : toServer->heard)
            count += packet.at("message-type").getString() == "OnMoved" ? 1 : 0;
        return count;
    }
};

/// One range broadcast asked of the spacial service.
struct RangeBroadcast {
    std::string type;
    ValueMap values;
    SimulationPosition position;
    float range = 0.0f;
    // Tags a receiver has to carry; the trap test compares them with the tags of a real object.
    std::vector<std::string> required;
    std::vector<std::string> excluded;
};

/// A spacial service that records the range broadcasts it is asked for.
class RecordingSpacialService : public ServerSpacialService {
public:
    void addObjectListener(const std::string&, const SimulationPosition&, const std::string&) override {}
    void addObjectSceneListener(const std::string&, const SimulationPosition&, const std::string&) override {}
    void removeObjectListener(const std::string&, const std::string&) override {}
    void removeObjectSceneListener(const std::string&, const std::string&) override {}
    // Stores the arguments and delivers nothing. A test that wants the message to arrive passes
    // the recorded values on itself.
    void broadcastToObjectsInRange(ServerSimulationService&, const std::string& type, const ValueMap& values,
                                   const SimulationPosition& position, float range,
                                   const std::vector<std::string>& required,
                                   const std::vector<std::string>& excluded) const override
    {
        broadcasts.push_back({type, values, position, range, required, excluded});
    }
    // Mutable because the broadcast method that fills it is const.
    mutable std::vector<RangeBroadcast> broadcasts;
};

/// A server facade that records what the components send.
class RecordingServer : public ServerSimulationService {
public:
    RecordingServer() : ServerSimulationService(1) {}
    // Kept as type and receiver in one string, such as Trap.Sprung:w; the values are not recorded.
    void sendMessageFromServer(const std::string& type, const ValueMap&, const std::string& id) override
    {
        sent.push_back(type + ":" + id);
    }
    ServerSpacialService& getSpacialService() override { return spacial; }
    std::string getClassName() const override { return "RecordingServer"; }
    RecordingSpacialService spacial;
    std::vector<std::string> sent;
};

// Gives server-side handlers somewhere to send to. Messages for clients and messages for server
// objects land in separate lists, so a test can tell the two routes apart.
class RecordingServerCallbacks : public ServerCallbackFunctions {
public:
    // The base gets no server, so getServerSimulationService is overridden to return the recording
    // member; code that asks through it never meets the null.
    RecordingServerCallbacks() : ServerCallbackFunctions(nullptr) {}
    void sendMessageToAllClientInstances(const SimulationObjectInstance& instance, const std::string& type,
                                         const ValueMap&) override
    {
        toClients.push_back(type + ":" + instance.getInstanceID());
    }
    ServerSimulationService& getServerSimulationService() override { return server; }
    RecordingServer server;
    std::vector<std::string> toClients;
};

} // namespace

TEST_F(WalkingFixture, WalksAcrossAPageEdgeOnTheGround)
{
    PagedClientSimulationScene* scene = openScene();
    ASSERT_TRUE(scene);
    // The injected direction is turned by the camera of this name. A new camera has no rotation,
    // so walking along x leaves z at 60.
    scene->getCameraManager()->addCamera("thirdperson", new FreeSimulationCamera());
    scene->setCenterPage(0, 0);
    // The pages load on workers; without this wait the walker could take its first steps before
    // the ground is there.
    env.finishTasks();
    // Starts 7 units above the ground, so ending at height 3 shows that the walker was brought
    // down to it.
    SimulationObjectInstance* walker = placeWalker(Vector3(60, GroundHeight + 7.0f, 60));
    ASSERT_TRUE(walker);
    ASSERT_TRUE(walker->isActiveClient());
    ASSERT_TRUE(movement(*walker));
    // The debug gizmo rides on the object's node.
    ASSERT_TRUE(movement(*walker)->getGizmo());
    EXPECT_EQ(walker->getSceneNode()->getRenderableCount(), 1u);
    EXPECT_EQ(walker->getSceneNode()->getParentSceneNode(),
              scene->getPages().at({0, 0, 0})->mSceneNode.get());

    // 1800 frames of 1/60 s make 30 s. The direction is injected again each time because a frame
    // consumes it.
    for (int i = 0; i < 30 * 60; ++i) {
        inject(*walker, Vector3(1, 0, 0));
        frame(1.0f / 60.0f);
    }
    const SimulationPosition& position = walker->getPosition();
    // At about 5.56 units a second the walk covers some 166.8 units: 60 + 166.8 = 226.8, which is
    // page 1 at roughly x = 106.8.
    EXPECT_EQ(position.getPageX(), 1);
    EXPECT_EQ(position.getPageZ(), 0);
    EXPECT_NEAR(position.getPosition().y, GroundHeight, 0.05);
    EXPECT_NEAR(position.getPosition().z, 60.0f, 1e-3);
    // Eased from rest: a little under 30 s at the top speed.
    EXPECT_NEAR(position.getPosition().x, 60.0f + 30.0f * InertialMovementComponent::TopSpeed - 120.0f, 1.0f);
    // Exactly one line, so the page must not flip back and forth at the edge.
    EXPECT_EQ(log->count("Character page changed from X: 0, Z: 0 ---> X: 1, Z: 0"), 1);
    // The scene's centre has followed the walker without a call from the test.
    EXPECT_EQ(scene->getCenterPageX(), 1);
    // The page key is level, x, z. The object's node has moved from page 0 to page 1, otherwise it
    // would be drawn relative to the wrong page.
    EXPECT_EQ(walker->getSceneNode()->getParentSceneNode(),
              scene->getPages().at({0, 1, 0})->mSceneNode.get());
    EXPECT_GT(movedReports(), 100);
    // At most five reports a second over 30 s gives 150, however many of the 1800 frames moved the
    // walker.
    EXPECT_LE(movedReports(), 5 * 30);
    // The distance adds up across the page edge, unlike the local x, which drops by 120 there.
    EXPECT_NEAR(movement(*walker)->getDistance(), 30.0f * InertialMovementComponent::TopSpeed, 1.0f);

    // Without input the velocity decays and the walker stops; nothing more is reported.
    for (int i = 0; i < 120; ++i)
        frame(1.0f / 60.0f);
    // Taken after two seconds without input. A further second must leave both the count and x
    // exactly as they are, so x is compared without a tolerance.
    const int reports = movedReports();
    const float stoppedAt = walker->getPosition().getPosition().x;
    for (int i = 0; i < 60; ++i)
        frame(1.0f / 60.0f);
    EXPECT_EQ(walker->getPosition().getPosition().x, stoppedAt);
    EXPECT_EQ(movedReports(), reports);
}

TEST_F(WalkingFixture, ObjectsOfDroppedPagesAreDeactivatedOnce)
{
    PagedClientSimulationScene* scene = openScene();
    scene->setCenterPage(0, 0);
    // Placed on page −1, a direct neighbour of the centre page and therefore loaded.
    SimulationObjectInstance* rock = placeWalker(Vector3(30, GroundHeight, 30), -1, 0);
    ASSERT_TRUE(rock);
    // Keeps the object alive after the service lets go of it, so that its state can still be asked
    // for below.
    RefPointer<SimulationObjectInstance> held(rock);
    EXPECT_TRUE(rock->isActiveClient());
    // Placed and announced: listed twice on its page.
    const auto& ids = scene->getPages().at({0, -1, 0})->mSimulationObjectIDs;
    // The list belongs to the page, so the reference must not be used once the centre moves and
    // the page is dropped.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "walker"), 2);
    EXPECT_EQ(rock->getSceneNode()->getParentSceneNode(), scene->getPages().at({0, -1, 0})->mSceneNode.get());
    // Page −1 is now two pages from the centre and is dropped together with its objects.
    scene->setCenterPage(1, 0);
    EXPECT_FALSE(held->isActiveClient());
    // The service has forgotten the id as well; only the reference held by the test is left.
    EXPECT_EQ(service->getSimulationObjectInstance("walker"), nullptr);
}

TEST_F(WalkingFixture, StepsEaseTiltAndReportAtMostFiveTimesASecond)
{
    PagedClientSimulationScene* scene = openScene();
    scene->setCenterPage(0, 0);
    env.finishTasks();
    // Half a unit before the page edge, so that a single step of 0.2 s crosses it.
    SimulationObjectInstance* walker = placeWalker(Vector3(119.5f, GroundHeight, 60));
    InertialMovementComponent& move = *movement(*walker);
    // A camera turned a quarter about Y turns the injected direction with it.
    RefPointer<FreeSimulationCamera> camera(new FreeSimulationCamera());
    camera->setRotX(90.0f);
    scene->getCameraManager()->addCamera("thirdperson", camera.get());
    inject(*walker, Vector3(0, 0, 1));
    // The expected direction comes from the camera's own orientation, so the test does not depend
    // on which way a positive angle turns.
    const Vector3 turned = camera->getOrientation().rotate(Vector3(0, 0, 1));
    EXPECT_NEAR(move.getInertia().x, turned.x, 1e-5);
    EXPECT_NEAR(move.getInertia().y, 0.0f, 1e-6);
    // Replaces the turned camera with an unrotated one under the same name; from here on injected
    // directions stay as given.
    scene->getCameraManager()->addCamera("thirdperson", new FreeSimulationCamera());

    // d = 0.2 makes t = 1: the velocity jumps to the inertia; the step crosses x = 120.
    inject(*walker, Vector3(1, 0, 0));
    // A baseline, so that the checks below count only reports sent by the frames that follow.
    const int before = movedReports();
    frame(0.2f);
    EXPECT_NEAR(move.getVelocity().x, 1.0f, 1e-6);
    // The frame has used the inertia up, which is why each later step that should keep its speed
    // injects again.
    EXPECT_EQ(move.getInertia().squaredLength(), 0.0f);
    EXPECT_EQ(walker->getPosition().getPageX(), 1);
    // 119.5 + 0.2 × 5.56 = 120.612, which becomes 0.612 on page 1.
    EXPECT_NEAR(walker->getPosition().getPosition().x, 119.5f + 0.2f * 5.56f - 120.0f, 1e-3);
    EXPECT_NEAR(move.getTilt().x, 0.1f, 1e-6);
    EXPECT_EQ(movedReports(), before + 1);
    // 0.1 s later: no second report; the frame that finds 0.2 s passed sends one.
    inject(*walker, Vector3(1, 0, 0));
    frame(0.1f);
    EXPECT_EQ(movedReports(), before + 1);
    inject(*walker, Vector3(1, 0, 0));
    // 0.1 + 0.15 = 0.25 s have passed since the last report, so this frame sends the second one.
    frame(0.15f);
    EXPECT_EQ(movedReports(), before + 2);

    // A frame without input keeps velocity × (1 − t); a small velocity makes no step.
    frame(0.0625f);
    // The velocity was 1 and is halved, so t is 0.5 for this delta. The next frame of the same
    // length halves it again to 0.25.
    EXPECT_NEAR(move.getVelocity().x, 0.5f, 1e-6);
    // Read after the frame at 0.5, whose square of 0.25 is still above the limit; only the frame
    // after this one has to stand still.
    const Vector3 resting = walker->getPosition().getPosition();
    frame(0.0625f); // 0.25 squared: below 0.1
    EXPECT_EQ(walker->getPosition().getPosition().x, resting.x);
    Vector3 a, b;
    EXPECT_EQ(convertMovementEnvironmentToString(move.getMovementEnviornment(*walker, a, b)), "Air");
    // 42 is not a value of the enumeration; the conversion must answer with a name instead of
    // failing.
    EXPECT_EQ(convertMovementEnvironmentToString(static_cast<MovementEnvironment>(42)), "None");
    EXPECT_EQ(convertMovementEnvironmentToString(MovementEnvironmentWaterSurface), "Water Surface");
}

TEST_F(WalkingFixture, StepsWithoutSceneOrCameraStillMove)
{
    // An object of a scene the client does not hold, moved by hand: no camera, no ground.
    RefPointer<SimulationObjectInstance> walker(
        new SimulationObjectInstance("lost", "walker.simulationobject.json", "default"));
    SimulationPosition position;
    position.setSceneID("nowhere");
    // Just inside the low edge in x, and at a height of 5 that must survive because no ground is
    // found.
    position.setPosition(Vector3(0.2f, 5, 10));
    walker->setInitialPosition(position);
    auto* move = dynamic_cast<InertialMovementComponent*>(walker->getComponent("move"));
    ASSERT_TRUE(move);
    // The service did not activate this object, so its listeners are registered by hand. Without
    // them the two messages below would reach nobody. The call at the end undoes this.
    move->onRegisterMessageListeners(*walker);
    ValueMap values;
    values["movement"] = Variant(Vector3(-2, 1, 0));
    walker->onMessageClientToClient("InjectInertia", values, service->getClientCallbackFunctions());
    // The vertical part is removed before the length is brought to 1: (−2, 1, 0) becomes (−2, 0,
    // 0) and then (−1, 0, 0). The other order would give about −0.894.
    EXPECT_NEAR(move->getInertia().x, -1.0f, 1e-6);
    EXPECT_EQ(move->getInertia().y, 0.0f);
    ValueMap frameValues;
    frameValues["delta"] = Variant(0.2f);
    // Sent straight to the object, because no scene passes the frame on to it.
    walker->onMessageClientToClient("OnFrame", frameValues, service->getClientCallbackFunctions());
    EXPECT_EQ(walker->getPosition().getPageX(), -1);
    // 0.2 − 0.2 × 5.56 = −0.912, which is 119.088 on page −1.
    EXPECT_NEAR(walker->getPosition().getPosition().x, 120.0f + 0.2f - 1.112f, 1e-3);
    EXPECT_EQ(walker->getPosition().getPosition().y, 5.0f);
    move->onUnregisterMessageListeners(*walker);
}

TEST_F(WalkingFixture, TheServerTakesOnlyReachableMovesInItsScene)
{
    RefPointer<SimulationObjectInstance> walker(
        new SimulationObjectInstance("w", "walker.simulationobject.json", "default"));
    SimulationPosition start;
    start.setSceneID("world");
    start.setPosition(Vector3(10, 0, 10));
    walker->setInitialPosition(start);
    auto* move = dynamic_cast<InertialMovementComponent*>(walker->getComponent("move"));
    ASSERT_TRUE(move);
    move->onRegisterMessageListeners(*walker);
    RefPointer<RecordingServerCallbacks> callbacks(new RecordingServerCallbacks());
    // Sends an OnMoved message as a client would. Only scene, page and x vary; y and z stay at 0
    // and 10, so the distance asked for lies along x alone.
    auto report = [&](const std::string& scene, int pageX, float x) {
        ValueMap values;
        auto* position = new SimulationPosition();
        position->setSceneID(scene);
        position->setPageX(pageX);
        position->setPosition(Vector3(x, 0, 10));
        values["position"] = Variant(static_cast<ZylEngine::Base::Object*>(position));
        walker->onMessageClientToServer("OnMoved", values, *callbacks);
    };
    const auto& broadcasts = callbacks->server.spacial.broadcasts;
    // Taken although the clock has not moved since the object was placed.
    report("world", 0, 11);
    EXPECT_EQ(walker->getPosition().getPosition().x, 11.0f);
    EXPECT_TRUE(walker->getServerSaveDirty());
    EXPECT_EQ(broadcasts.size(), 1u);
    // Gives the next reports 0.2 s, in which the top speed covers about 1.11 units.
    Timer::setTime(Timer::getTime() + 0.2);
    report("world", 1, 11); // 120 units in 0.2 s
    EXPECT_EQ(walker->getPosition().getPageX(), 0);
    // Only half a unit away, so the distance cannot be the reason for the refusal; the scene has
    // to be.
    report("elsewhere", 0, 11.5f);
    EXPECT_EQ(walker->getPosition().getSceneID(), "world");
    EXPECT_EQ(broadcasts.size(), 1u) << "a refused move tells nobody";
    // The two refused reports used up neither time nor position: this one is still measured from x
    // = 11 over the full 0.2 s, and 1 unit is within reach.
    report("world", 0, 12.0f); // 1 unit in 0.2 s
    EXPECT_EQ(walker->getPosition().getPosition().x, 12.0f);
    ASSERT_EQ(broadcasts.size(), 2u);
    // Each move taken tells the objects listening within 2 units of where the creature now is.
    const RangeBroadcast& told = broadcasts.back();
    EXPECT_EQ(told.type, "Movement.OnCreatureMoved");
    EXPECT_EQ(told.position.getSceneID(), "world");
    EXPECT_EQ(told.position.getPageX(), 0);
    EXPECT_EQ(told.position.getPosition().x, 12.0f);
    EXPECT_EQ(told.position.getPosition().z, 10.0f);
    EXPECT_EQ(told.range, 2.0f);
    EXPECT_EQ(told.required, std::vector<std::string>{"Movement.OnCreatureMoved"});
    EXPECT_TRUE(told.excluded.empty());
    // The id of the mover is the only value sent; where it is goes in the broadcast's position.
    ASSERT_EQ(told.values.size(), 1u);
    EXPECT_EQ(told.values.at("instance-id").getAsString(), "w");
    EXPECT_TRUE(callbacks->server.sent.empty()) << "the spacial service queues the messages, not the mover";
    // Across a page edge at walking pace.
    walker->setInitialPosition([] {
        SimulationPosition p;
        p.setSceneID("world");
        p.setPosition(Vector3(119.8f, 0, 10));
        return p;
    }());
    Timer::setTime(Timer::getTime() + 0.2);
    // From 119.8 on page 0 to 0.3 on page 1 is 0.5 units. Comparing the local x alone would give
    // 119.5 and refuse the move.
    report("world", 1, 0.3f);
    EXPECT_EQ(walker->getPosition().getPageX(), 1);
    ASSERT_EQ(broadcasts.size(), 3u);
    EXPECT_EQ(broadcasts.back().position.getPageX(), 1);
    EXPECT_NEAR(broadcasts.back().position.getPosition().x, 0.3f, 1e-6);
    // Counted over the whole test: one refusal of each kind, and none for the step across the
    // edge.
    EXPECT_EQ(log->count("Refused a move of w to another scene."), 1);
    EXPECT_EQ(log->count("Refused a move of w beyond its top speed."), 1);
    move->onUnregisterMessageListeners(*walker);
}

TEST_F(WalkingFixture, AMoveTakenSpringsATrapNearby)
{
    RefPointer<RecordingServerCallbacks> callbacks(new RecordingServerCallbacks());
    ASSERT_EQ(log->countPrefix("Error reading SimulationObjectInstance file"), 0);
    RefPointer<SimulationObjectInstance> trap(new SimulationObjectInstance("t", "trap.simulationobject.json", "default"));
    // Readies the trap's components for server messages; the delivery at the end of the test
    // depends on it.
    trap->activateServer(*callbacks);
    std::vector<std::string> tags;
    trap->getTags(tags);
    ASSERT_EQ(tags, std::vector<std::string>{"Movement.OnCreatureMoved"});

    RefPointer<SimulationObjectInstance> walker(
        new SimulationObjectInstance("w", "walker.simulationobject.json", "default"));
    SimulationPosition start;
    start.setSceneID("world");
    start.setPosition(Vector3(10, 0, 10));
    walker->setInitialPosition(start);
    auto* move = dynamic_cast<InertialMovementComponent*>(walker->getComponent("move"));
    ASSERT_TRUE(move);
    move->onRegisterMessageListeners(*walker);
    ValueMap values;
    // Copied from the start so that scene and page match; the move is half a unit.
    auto* position = new SimulationPosition(start);
    position->setPosition(Vector3(10.5f, 0, 10));
    values["position"] = Variant(static_cast<ZylEngine::Base::Object*>(position));
    walker->onMessageClientToServer("OnMoved", values, *callbacks);

    // The server delivers the broadcast to the trap, which answers the creature that moved.
    const auto& broadcasts = callbacks->server.spacial.broadcasts;
    ASSERT_EQ(broadcasts.size(), 1u);
    // The recording service selects no receivers, so the test checks for itself that the trap
    // carries each required tag and would have been chosen.
    for (const std::string& tag : broadcasts[0].required)
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    // Passes on the recorded type and values unchanged, so the mover's message and the trap's
    // listener have to agree on both.
    trap->onMessageServerToServer(broadcasts[0].type, broadcasts[0].values, *callbacks);
    // The message type comes from the trap's state values, the receiver w from the instance-id in
    // the broadcast.
    EXPECT_EQ(callbacks->server.sent, std::vector<std::string>{"Trap.Sprung:w"});
    move->onUnregisterMessageListeners(*walker);
}

TEST_F(WalkingFixture, BasicMovementRelaysMoveTo)
{
    // Made directly and never attached to the object, so its listeners have to be registered and
    // removed by hand.
    RefPointer<BasicMovementComponent> component(new BasicMovementComponent(ValueMap()));
    RefPointer<SimulationObjectInstance> object(new SimulationObjectInstance("o", "walker.simulationobject.json", "default"));
    component->onRegisterMessageListeners(*object);
    RefPointer<RecordingServerCallbacks> callbacks(new RecordingServerCallbacks());
    object->onMessageServerToServer("MoveTo", ValueMap(), *callbacks);
    // One MoveTo on the server goes two ways: unchanged to the object's client instances, and as
    // OnMoveTo back to the same object on the server.
    EXPECT_EQ(callbacks->toClients, std::vector<std::string>{"MoveTo:o"});
    EXPECT_EQ(callbacks->server.sent, std::vector<std::string>{"OnMoveTo:o"});
    component->onUnregisterMessageListeners(*object);
    // Nothing may stay behind under this name, since a remaining listener would refer to a
    // component the object does not hold.
    EXPECT_EQ(object->getListenerCount("ServerToServer", "MoveTo"), 0u);
}
