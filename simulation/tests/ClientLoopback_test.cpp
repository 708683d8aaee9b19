// The client simulation service against a scripted simulation server in a child process, over
// loopback through the networking library's connection service; a two-listener bridge stands in
// for the application core's simulation-server connection.
#include <gtest/gtest.h>

#include <chrono>

#include "Serkala/Client/ClientWorldTimeSync.h"
#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/SimulationObjectInstance.h"
#include "Serkala/SimulationObjectTemplate.h"
#include "support/ClientSide.h"
#include "support/LoopbackClient.h"
#include "support/ServerProcess.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/ValueMapJSON.h"
#include "ZylGraphics/Scene/Scene.h"

using namespace Serkala;
using ZylEngine::Tools::RefPointer;
using ZylEngine::Tools::ValueMap;
using NetTest::ServerProcess;
using ZylEngine::Tools::Variant;

TEST(ClientLoopback, PollsLoadsPlacesEchoesAndSynchronises)
{
    ServerProcess server("SerkalaSimulationTestServer");
    ASSERT_GT(server.port, 0);
    NetTest::ClientSide client;
    auto& bus = *client.env.bus;
    RefPointer<GameSimulationLibrary> library;
    RefPointer<ClientSimulationService> service = SimulationTest::startClientSimulation(client, library);
    ValueMap growth;
    ZylEngine::Tools::readValueMapFromJSON(
        R"({"components": {"growth": "GrowthComponent"}, "states": {"default": {}}})", growth);
    SimulationObjectInstance::TemplateMap templates;
    templates["grow.simulationobject.json"] = new SimulationObjectTemplate(growth);
    SimulationObjectInstance::setSimulationObjectTemplates(templates);

    const auto [out, in] = SimulationTest::bridgeServerConnection(bus);
    RefPointer<NetTest::MessageRecorder> events(new NetTest::MessageRecorder());
    bus.addListener("ClientSimulationService.*", events.get());

    // One bound for the whole sequence, from connecting to the synchronised world time: each
    // step gets what the steps before it left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto remaining = [&] {
        return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    };
    client.connect(server.port, "secret");
    ASSERT_TRUE(client.waitFor("Services.ServerConnection.OnConnected", remaining()));
    auto step = [&] {
        client.frame();
        service->onFrameUpdate(*client.env.core, 0.016f);
    };
    auto runUntil = [&](auto done) { return client.runUntil([&] {
        service->onFrameUpdate(*client.env.core, 0.016f);
        return done();
    }, remaining()); };

    ASSERT_TRUE(runUntil([&] { return service->getServerLoaded(); }));
    EXPECT_EQ(events->count("ClientSimulationService.OnServerStatusUpdate"), 2u);
    EXPECT_EQ(events->count("ClientSimulationService.OnServerStatusReady"), 1u);

    service->loadSimulationScene("world");
    ASSERT_TRUE(runUntil([&] { return service->getSimulationScene("world") != nullptr; }));
    service->requestObjectFromServer("obj1");
    ASSERT_TRUE(runUntil([&] { return service->getSimulationObjectInstance("obj1") != nullptr; }));
    // The server sent the position as an object: it places the object.
    const SimulationObjectInstance& placed = *service->getSimulationObjectInstance("obj1");
    EXPECT_TRUE(placed.isActiveClient());
    EXPECT_EQ(placed.getPosition().getSceneID(), "world");
    EXPECT_EQ(placed.getPosition().getPosition(), ZylEngine::Math::Vector3(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(placed.getPosition().getOrientation(), ZylEngine::Math::Quaternion(0.0f, 0.6f, 0.0f, 0.8f));
    EXPECT_EQ(placed.getPosition().getPageX(), 2);
    // The server's "Test" came back to it from the growth component.
    ASSERT_TRUE(runUntil([&] { return service->getServerInformation().count("test-echo") == 1; }));

    bus.broadcastMessage("Application.GameState.OnWorldLoaded", ValueMap());
    ASSERT_TRUE(runUntil([&] { return service->getWorldTimeSync().getWorldTime() > 12.0; }));
    EXPECT_NEAR(service->getWorldTimeSync().getWorldTime(), 12.5, 1e-3);

    // A killed server leaves the frame loop running.
    server.kill();
    for (int i = 0; i < 200; ++i)
        EXPECT_NO_THROW(step());

    in->detach();
    out->detach();
    bus.removeListener("ClientSimulationService.*", events.get());
}
