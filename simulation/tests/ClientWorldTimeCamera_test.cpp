// World time on a fixed engine clock, and the simulation cameras of a scene with a real graphics
// scene.
#include <gtest/gtest.h>

#include <cmath>

#include "ClientTestSupport.h"
#include "Serkala/Client/CameraManager.h"
#include "Serkala/Client/ClientWorldTimeSync.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylGraphics/Render/Projection.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace Serkala;
using ZylEngine::Math::Quaternion;
using ZylEngine::Math::Vector3;
using ZylEngine::Platform::Timer;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

// Holds the engine timer at a chosen time for the life of the object, so elapsed time can be
// written as exact numbers through advance(). The timer is global, so the destructor sets it to 0
// and the chosen time does not carry over into the next test.
struct FixedClock {
    explicit FixedClock(double t = 100000.0) { Timer::setTime(t); }
    ~FixedClock() { Timer::setTime(0.0); }
    void advance(double seconds) { Timer::setTime(Timer::getTime() + seconds); }
};

/// Records what is broadcast under a name.
class Heard : public ZylEngine::Base::MessageListener2 {
public:
    // Copies each value map because the tests read the messages after the broadcast has returned.
    // The name is dropped, so a test cannot tell two names apart on one listener.
    void onMessage(const std::string& name, const ValueMap& values) override { messages.push_back(values); }
    std::vector<ValueMap> messages;
};

/// A scene with a real graphics scene.
class TestScene : public ClientSimulationScene {
public:
    TestScene() : graphics(new ZylGraphics::Scene()) {}
    ZylGraphics::Scene* getGraphicsScene() const override { return graphics.get(); }
    void setSceneNodePosition(const std::string&, ZylGraphics::SceneNode*, const SimulationPosition&) override {}
    void translateSimulationPosition(const std::string&, SimulationPosition&, const Vector3&) override {}
    bool intersects(const ZylEngine::Math::Ray&, Vector3&, Vector3&, bool) override { return false; }
    // Owns the graphics scene; getGraphicsScene() hands out a borrowed pointer that is good only
    // while this reference is held.
    RefPointer<ZylGraphics::Scene> graphics;
};

// Members are built in order and destroyed in reverse: the clock is set once env exists and is
// reset before env goes away.
struct ClientFixture : ::testing::Test {
    ClientTest::MagicEnvironment env;
    FixedClock clock;
};

// The absolute tolerance absorbs float rounding: after a 90 degree turn a component that should be
// 0 comes out as a tiny non-zero number.
void expectVector(const Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

} // namespace

TEST_F(ClientFixture, WorldTimeRunsADayAnHour)
{
    RefPointer<ClientWorldTimeSync> sync(new ClientWorldTimeSync());
    // One world day takes 3600 s, so 5400 s is 1.5 days: day 1, half way through. The time of year
    // divides by 128 days: 1.5 / 128 = 0.01171875.
    clock.advance(5400.0);
    EXPECT_DOUBLE_EQ(sync->getWorldTime(), 1.5);
    EXPECT_EQ(sync->getWorldDay(), 1);
    EXPECT_FLOAT_EQ(sync->getWorldTimeOfDay(), 0.5f);
    EXPECT_EQ(sync->getWorldYear(), 0);
    EXPECT_FLOAT_EQ(sync->getWorldTimeOfYear(), 0.01171875f);

    struct Case {
        double w;
        int day;
        float timeOfDay;
        int year;
        float timeOfYear;
    };
    // 200 / 128 = 1.5625 gives year 1 and 0.5625 of it, and 128 falls exactly on the year's edge.
    // Negative time is cut toward zero, not floored: -0.5 stays in day 0 and year 0 with negative
    // fractions, -0.5 / 128 = -0.00390625.
    for (const Case& c : {Case{200.0, 200, 0.0f, 1, 0.5625f}, Case{128.0, 128, 0.0f, 1, 0.0f},
                          Case{-0.5, 0, -0.5f, 0, -0.00390625f}, Case{10.0, 10, 0.0f, 0, 0.078125f}}) {
        sync->setWorldTime(c.w);
        EXPECT_EQ(sync->getWorldDay(), c.day) << c.w;
        EXPECT_FLOAT_EQ(sync->getWorldTimeOfDay(), c.timeOfDay) << c.w;
        EXPECT_EQ(sync->getWorldYear(), c.year) << c.w;
        EXPECT_FLOAT_EQ(sync->getWorldTimeOfYear(), c.timeOfYear) << c.w;
    }

    // Years of play stay exact to the second: a float would have lost it.
    sync->setWorldTime(100000.0);
    // One second is 1/3600 = 0.00028 of a day, while neighbouring floats near 100000 lie about
    // 0.0078 apart.
    clock.advance(1.0);
    EXPECT_NEAR(sync->getWorldTime(), 100000.0 + 1.0 / 3600.0, 1e-9);
}

TEST_F(ClientFixture, WorldTimeSynchronisesWithTheServer)
{
    RefPointer<ClientWorldTimeSync> sync(new ClientWorldTimeSync());
    RefPointer<Heard> requests(new Heard());
    // The listener has to be in place before the world-loaded message, since that message is what
    // triggers the request. The request carries its own send time, which the answer must bring
    // back.
    env.bus().addListener("SimulationServerConnection.Send.ServerSimulation.WorldTimeSync.Sync", requests.get());
    env.bus().broadcastMessage("Application.GameState.OnWorldLoaded", ValueMap());
    ASSERT_EQ(requests->messages.size(), 1u);
    const double sent = requests->messages[0]["sendtime"].getDouble();
    EXPECT_DOUBLE_EQ(sent, Timer::getTime());

    const std::string packet = "SimulationServerConnection.OnPacket.ClientSimulation.WorldTimeSync.Sync";
    // A 2 s round trip: the answer is a second old.
    clock.advance(2.0);
    ValueMap answer;
    answer["sendtime"] = Variant(sent);
    answer["worldtime"] = Variant(12345.25);
    env.bus().broadcastMessage(packet, answer);
    // Half of the 2 s round trip is taken as the age of the answer: 1 s, or 1/3600 of a day, is
    // added to the server's value.
    EXPECT_NEAR(sync->getWorldTime(), 12345.25 + 1.0 / 3600.0, 1e-9);
    clock.advance(5400.0);
    // 5400 s add 1.5 days to 12345.25, which gives 12346.75 and so day 12346.
    EXPECT_EQ(sync->getWorldDay(), 12346);

    // A round trip beyond a minute, or from the future, corrects nothing; missing fields read 0.
    for (double roundTrip : {120.0, -5.0}) {
        // 120 puts the send time two minutes back and -5 puts it five seconds ahead of the clock.
        // The server's world time is still adopted in both cases; only the half round trip is left
        // out, so exactly 50 is read.
        answer["sendtime"] = Variant(Timer::getTime() - roundTrip);
        answer["worldtime"] = Variant(50.0);
        env.bus().broadcastMessage(packet, answer);
        EXPECT_DOUBLE_EQ(sync->getWorldTime(), 50.0) << roundTrip;
    }
    ValueMap junk;
    // Text that is no number reads as 0. The absent send time also reads as 0, which makes the
    // round trip 105402 s on this clock, far over the limit, so nothing is added to the 0.
    junk["worldtime"] = Variant(std::string("soon"));
    env.bus().broadcastMessage(packet, junk);
    EXPECT_DOUBLE_EQ(sync->getWorldTime(), 0.0);
}

TEST_F(ClientFixture, CameraManagerStartsWithTwoCameras)
{
    RefPointer<TestScene> scene(new TestScene());
    // The manager gets the scene by reference, so the scene is declared first and outlives it.
    CameraManager manager(*scene);
    EXPECT_NO_THROW(manager.getCamera("free"));
    EXPECT_NO_THROW(manager.getCamera("thirdperson"));
    EXPECT_EQ(manager.getActiveCamera(), "");
    // No camera is active yet, and the update must still leave the camera node at its starting
    // place: 100 up, with forward +Z turned onto +X.
    manager.onUpdate(0.1f);
    expectVector(manager.getCameraSceneNode()->getPosition(), 0, 100, 0);
    const Vector3 forward = manager.getCameraSceneNode()->getOrientation().rotate(Vector3(0, 0, 1));
    expectVector(forward, 1, 0, 0);
    EXPECT_FLOAT_EQ(manager.getSceneCamera()->getProjection()->getZNear(), 0.05f);
    EXPECT_FLOAT_EQ(manager.getSceneCamera()->getProjection()->getZFar(), 32000.0f);

    // Unknown names are refused by name; the frame hook goes on after a camera disappears.
    for (auto call : {+[](CameraManager& m) { m.getCamera("orbit"); },
                      +[](CameraManager& m) { m.setActiveCamera("orbit"); },
                      +[](CameraManager& m) { m.transitionToCamera("orbit", 1.0f); }}) {
        // The unary plus turns each lambda into a plain function pointer, which gives the list a
        // single element type. ADD_FAILURE does not leave the test, so the remaining calls are
        // still tried.
        try {
            call(manager);
            ADD_FAILURE() << "no exception";
        } catch (const ZylEngine::Exception& error) {
            EXPECT_NE(error.getMessage().find("orbit"), std::string::npos);
        }
    }
    manager.setActiveCamera("free");
    // The camera removed here is the active one. After the next update the active name must be
    // empty again, not a name that no longer resolves.
    manager.removeCamera("free");
    EXPECT_NO_THROW(manager.onUpdate(0.1f));
    EXPECT_EQ(manager.getActiveCamera(), "");

    // The aspect follows the window; a zero height gives 4:3.
    ValueMap size;
    size["width"] = Variant(800);
    size["height"] = Variant(800);
    env.bus().broadcastMessage("Window.OnResized", size);
    EXPECT_FLOAT_EQ(manager.getSceneCamera()->getProjection()->getAspectRatio(), 1.0f);
    // 800 / 0 has no usable ratio, so the fallback must replace the 1.0 left by the 800 by 800
    // window.
    size["height"] = Variant(0);
    env.bus().broadcastMessage("Window.OnResized", size);
    EXPECT_FLOAT_EQ(manager.getSceneCamera()->getProjection()->getAspectRatio(), 4.0f / 3.0f);
}

TEST_F(ClientFixture, ThirdPersonCameraFollowsAndTurns)
{
    RefPointer<SimulationObjectInstance> object(new SimulationObjectInstance());
    SimulationPosition at;
    at.setSceneID("world");
    at.setPageX(3);
    at.setPosition(Vector3(10, 0, 10));
    object->setInitialPosition(at);

    ThirdPersonSimulationCamera camera;
    camera.setSimulationObject(object.get());
    SimulationPosition out;
    camera.getPosition(out);
    // The camera sits 1.5 above the object and 4 behind it along +Z: (10, 0, 10) becomes (10, 1.5,
    // 14). Page and scene come from the object too, because the position is relative to its page.
    expectVector(out.getPosition(), 10, 1.5f, 14);
    EXPECT_EQ(out.getPageX(), 3);
    EXPECT_EQ(out.getSceneID(), "world");

    // The pitch target is held within -90 to 90 at every call: 120 stops at 90, and 90 - 200 =
    // -110 stops at -90.
    camera.rotateX(120);
    EXPECT_FLOAT_EQ(camera.getPitchTarget(), 90);
    camera.rotateX(-200);
    EXPECT_FLOAT_EQ(camera.getPitchTarget(), -90);
    // Positive zoom moves closer and stops at 0; negative zoom moves away and stops at 100.
    camera.zoom(10);
    EXPECT_FLOAT_EQ(camera.getDesiredDistance(), 0);
    camera.zoom(-200);
    EXPECT_FLOAT_EQ(camera.getDesiredDistance(), 100);

    ThirdPersonSimulationCamera turning;
    turning.setRotateButtonStatus(false, false, false, true);
    // The deltas alternate between 1 ms and 500 ms, yet 20 updates turn the target by 10 degrees:
    // a held button adds 0.5 degrees per update, whatever the delta.
    for (int i = 0; i < 20; ++i)
        turning.onUpdate(i % 2 ? 0.5f : 0.001f);
    EXPECT_FLOAT_EQ(turning.getYawTarget(), 10.0f);

    // The wrap takes the remainder at once and keeps the difference to the wanted yaw.
    ThirdPersonSimulationCamera wrap;
    // Yaw and target are wrapped together: 360.5 becomes 0.5 and 365 becomes 5, so the 4.5 degrees
    // still to turn survive.
    wrap.setYaw(360.5f, 365.0f);
    wrap.onUpdate(0.0f);
    EXPECT_FLOAT_EQ(wrap.getYaw(), 0.5f);
    EXPECT_FLOAT_EQ(wrap.getYawTarget(), 5.0f);
    // Ten million full turns below zero. Adding 360 step by step would take far too long, hence
    // the remainder; the result must lie in the half-open range from 0 to 360.
    wrap.setYaw(-3.6e9f, -3.6e9f);
    wrap.onUpdate(0.0f);
    EXPECT_GE(wrap.getYaw(), 0.0f);
    EXPECT_LT(wrap.getYaw(), 360.0f);

    FreeSimulationCamera free;
    // X turns about the vertical axis, taking forward +Z to +X. It is set back to 0 so that the Y
    // turn, which takes up +Y to +Z, is measured alone.
    free.setRotX(90);
    expectVector(free.getOrientation().rotate(Vector3(0, 0, 1)), 1, 0, 0);
    free.setRotX(0);
    free.setRotY(90);
    expectVector(free.getOrientation().rotate(Vector3(0, 1, 0)), 0, 0, 1);
}

TEST_F(ClientFixture, TransitionsBlendOnTheEngineClock)
{
    RefPointer<TestScene> scene(new TestScene());
    CameraManager manager(*scene);
    auto* free = dynamic_cast<FreeSimulationCamera*>(manager.getCamera("free"));
    auto* other = new FreeSimulationCamera();
    other->setRotX(90);
    SimulationPosition p;
    p.setPosition(Vector3(20, 0, 0));
    other->setPosition(p);
    manager.addCamera("other", other);
    manager.setActiveCamera("free");
    // This update puts the camera node on the "free" camera, at the origin, which is where the
    // blend starts.
    manager.onUpdate(0.016f);
    (void)free;

    manager.transitionToCamera("other", 2.0f);
    clock.advance(1.0);
    // Progress comes from the engine clock and not from the delta passed in: 1 s of 2 s is 0.5,
    // half way from x 0 to x 20.
    manager.onUpdate(0.016f);
    EXPECT_TRUE(manager.inTransition());
    expectVector(manager.getCameraSceneNode()->getPosition(), 10, 0, 0); // t 0.5
    clock.advance(1.0);
    manager.onUpdate(0.016f);
    EXPECT_FALSE(manager.inTransition());
    const Quaternion q = manager.getCameraSceneNode()->getOrientation();
    const Quaternion want = other->getOrientation();
    // A turn about the vertical axis has only y and w parts, so these two are enough to show that
    // the blend ended on the target's orientation.
    EXPECT_NEAR(q.y, want.y, 1e-6f);
    EXPECT_NEAR(q.w, want.w, 1e-6f);
}
