// The client half of the loopback tests: the client simulation service on a networking client
// side, a plain client scene, and the bridge that stands in for the application core's
// simulation-server connection.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "support/ClientSide.h"
#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylGraphics/Scene/Scene.h"

namespace SimulationTest {

/// A client scene with a graphics scene and no terrain: positions are taken as they come.
class LoopbackScene : public Serkala::ClientSimulationScene {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new LoopbackScene(); }
    LoopbackScene() : graphics(new ZylGraphics::Scene()) {}
    ZylGraphics::Scene* getGraphicsScene() const override { return graphics.get(); }
    void setSceneNodePosition(const std::string&, ZylGraphics::SceneNode*, const Serkala::SimulationPosition&) override
    {
    }
    void translateSimulationPosition(const std::string&, Serkala::SimulationPosition&,
                                     const ZylEngine::Math::Vector3&) override
    {
    }
    bool intersects(const ZylEngine::Math::Ray&, ZylEngine::Math::Vector3&, ZylEngine::Math::Vector3&, bool) override
    {
        return false;
    }
    ZylEngine::Tools::RefPointer<ZylGraphics::Scene> graphics;
};

/// Renames messages from one prefix to another, standing in for the application core's
/// simulation-server connection.
class Bridge : public ZylEngine::Base::MessageListener2 {
public:
    Bridge(ZylEngine::Services::MessageService& bus, std::string from, std::string to)
        : mBus(bus), mFrom(std::move(from)), mTo(std::move(to))
    {
        bus.addListener(mFrom + "*", this);
    }
    void detach() { mBus.removeListener(mFrom + "*", this); }
    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        mBus.broadcastMessage(mTo + name.substr(mFrom.size()), values);
    }

private:
    ZylEngine::Services::MessageService& mBus;
    std::string mFrom, mTo;
};

/// The client's simulation service on the client side's core, with a class factory, a resource
/// manager, the game simulation library (kept in `library`) and the loopback scene as
/// "LoopbackClientScene"; `beforeService` registers the test's own classes first.
inline ZylEngine::Tools::RefPointer<Serkala::ClientSimulationService>
startClientSimulation(NetTest::ClientSide& client, ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary>& library,
                      const std::function<void()>& beforeService = {})
{
    client.env.core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    client.env.core->addService("ResourceManager", new ZylEngine::Services::ResourceManager());
    library = new Serkala::GameSimulationLibrary();
    library->initialize(*client.env.core, ZylEngine::Tools::ValueMap());
    if (beforeService)
        beforeService();
    ZylEngine::Services::ClassFactory::Get().addClass<LoopbackScene>("LoopbackClientScene",
                                                                     "RefCounted,ClientSimulationScene");
    return new Serkala::ClientSimulationService(*client.env.core);
}

/// The two bridges of the server connection: the service's sends out to the connection, the
/// connection's simulation packets in to the service. Each is detached before the bus goes.
inline std::pair<ZylEngine::Tools::RefPointer<Bridge>, ZylEngine::Tools::RefPointer<Bridge>>
bridgeServerConnection(ZylEngine::Services::MessageService& bus)
{
    return {new Bridge(bus, "SimulationServerConnection.Send.", "Services.ServerConnection.Send."),
            new Bridge(bus, "Services.ServerConnection.OnPacket.ClientSimulation.",
                       "SimulationServerConnection.OnPacket.ClientSimulation.")};
}

} // namespace SimulationTest
