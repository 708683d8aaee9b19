// The simulation server of the client loopback test: a core with the connection pool, the
// networking tests' login responder and a scripted simulation responder. Prints its port on the
// first line of standard output, then serves until it is killed, its parent goes away, or two
// minutes have passed.
//
// Script: GetStatus is answered "loading, 0.5" twice, then "loaded"; RequestSceneData gets the
// scene "world" of class "LoopbackClientScene"; a RequestObjectData naming "obj1" gets its
// InstanceData (placed in "world" at 3, 4, 5 on page x 2) followed by the message "Test" to it; a "Test" sent back is acknowledged with a
// ServerInformation packet {"test-echo": true}; WorldTimeSync.Sync is answered with world time 12.5.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "Serkala/SimulationPosition.h"
#include "support/GameResponder.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Platform/Timer.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylNetworking/ClientConnection.h"
#include "ZylNetworking/ZylNetworking.h"

using namespace ZylEngine;
using ZylEngine::Tools::ValueList;
using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace {

class SimulationResponder : public Base::MessageListener2 {
public:
    static constexpr const char* Prefix = "ClientConnectionPoolService.Permission.Authorized.OnPacket.ServerSimulation.";

    explicit SimulationResponder(Services::MessageService& bus) : mBus(bus)
    {
        bus.addListener(std::string(Prefix) + "*", this);
    }
    void detach() { mBus.removeListener(std::string(Prefix) + "*", this); }

    void onMessage(const std::string& name, const ValueMap& values) override
    {
        using ZylNetworking::ClientConnection;
        const std::string session = ClientConnection::getSessionID(values);
        const std::string request = name.substr(std::string(Prefix).size());
        auto send = [&](const std::string& packet, const ValueMap& answer) {
            ClientConnection::sendPacketMessage(session, "ClientSimulation." + packet, answer);
        };
        if (request == "GetStatus") {
            ValueMap status;
            status["load-complete"] = Variant(++mStatusRequests > 2);
            status["load-percentage"] = Variant(mStatusRequests > 2 ? 1.0f : 0.5f);
            send("Status", status);
        } else if (request == "RequestSceneData") {
            ValueMap scene;
            scene["scene-id"] = Variant("world");
            scene["scene-class-name"] = Variant("LoopbackClientScene");
            send("SimulationSceneSettings", scene);
        } else if (request == "RequestObjectData") {
            bool named = values.count("object-id") && values.at("object-id").getAsString() == "obj1";
            if (values.count("object-ids"))
                for (const Variant& id : values.at("object-ids").getList())
                    named = named || id.getAsString() == "obj1";
            if (!named)
                return;
            // The position goes as the server's instances write it: an object value, its class
            // name and its own bytes.
            Tools::RefPointer<Serkala::SimulationPosition> position(new Serkala::SimulationPosition());
            position->setSceneID("world");
            position->setPosition(Math::Vector3(3.0f, 4.0f, 5.0f));
            position->setOrientation(Math::Quaternion(0.0f, 0.6f, 0.0f, 0.8f));
            position->setPageX(2);
            ValueMap instance;
            instance["template-id"] = Variant("grow.simulationobject.json");
            instance["instance-id"] = Variant("obj1");
            instance["state"] = Variant("default");
            instance["position"] = Variant(static_cast<Base::Object*>(position.get()));
            ValueMap data;
            data["objectid"] = Variant("obj1");
            data["instancevalues"] = Variant(instance);
            send("InstanceData", data);
            ValueMap inner;
            inner["n"] = Variant(1);
            ValueMap message;
            message["instance-id"] = Variant("obj1");
            message["scene-id"] = Variant("world");
            message["message-type"] = Variant("Test");
            message["values"] = Variant(inner);
            send("SendMessageToInstance", message);
        } else if (request == "SendMessageToInstance") {
            if (values.count("message-type") && values.at("message-type").getAsString() == "Test") {
                ValueMap info;
                info["test-echo"] = Variant(true);
                send("ServerInformation", info);
            }
        } else if (request == "WorldTimeSync.Sync") {
            ValueMap sync;
            sync["sendtime"] = values.count("sendtime") ? values.at("sendtime") : Variant(0.0);
            sync["worldtime"] = Variant(12.5);
            send("WorldTimeSync.Sync", sync);
        }
    }

private:
    Services::MessageService& mBus;
    int mStatusRequests = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const pid_t parent = ::getppid();
    Tools::RefPointer<Core> core(new Core("SimulationTestServer"));
    Tools::RefPointer<Services::LogService> log(new Services::LogService);
    Tools::RefPointer<Services::MessageService> bus(new Services::MessageService);
    core->addService("LogService", log);
    core->addService("MessageService", bus);
    ZylNetworking::ZylNetworkingLibrary_Initialize(*core);

    Tools::RefPointer<ZylNetworking::ClientConnectionPoolService> pool(new ZylNetworking::ClientConnectionPoolService);
    pool->setListenPort(argc > 1 ? std::atoi(argv[1]) : 0);
    core->addService(pool->getClassName(), pool);
    pool->initialize(*core);
    Tools::RefPointer<NetTest::GameResponder> login(new NetTest::GameResponder(*bus));
    Tools::RefPointer<SimulationResponder> simulation(new SimulationResponder(*bus));

    std::printf("%d\n", pool->getBoundPort());
    std::fflush(stdout);

    Platform::Timer lifetime;
    while (lifetime.getDeltaSecondsConst() < 120.0 && ::getppid() == parent) {
        pool->onFrameStart(*core, 0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    simulation->detach();
    login->detach();
    pool->shutdown(*core);
    return 0;
}
