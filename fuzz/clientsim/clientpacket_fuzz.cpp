// Packets from the server to the client simulation service: the first byte picks the packet, the
// rest is the payload's value map in its binary form (objects never created, as the connection
// reads data from outside). A packet is either taken or logged and dropped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/GameSimulationLibrary.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ResourceManager.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace {

// Delivers one decoded value map to the client simulation service as if a server had sent it. Each
// input builds a core, adds the log, message, class factory and resource services, and only then
// creates the library and the service that rely on them. The packet travels as a broadcast whose
// message name ends in the packet name, so the service must exist before the broadcast. FuzzScene,
// registered with the class factory, supplies stubs for the scene's position and intersection
// methods.
class FuzzScene : public Serkala::ClientSimulationScene {
public:
    static void* factory(const ZylEngine::Tools::ValueMap&) { return new FuzzScene(); }
    void setSceneNodePosition(const std::string&, ZylGraphics::SceneNode*, const Serkala::SimulationPosition&) override {}
    void translateSimulationPosition(const std::string&, Serkala::SimulationPosition&,
                                     const ZylEngine::Math::Vector3&) override
    {
    }
    // Reports no hit for any ray and leaves its vector arguments as they were.
    bool intersects(const ZylEngine::Math::Ray&, ZylEngine::Math::Vector3&, ZylEngine::Math::Vector3&, bool) override
    {
        return false;
    }
};

// The first input byte modulo the 12 entries picks the name: byte 14 gives index 2,
// "InstanceData". Adding, removing or reordering entries changes which packet an existing corpus
// file stands for.
const char* const Packets[] = {"Status",
                               "SimulationSceneSettings",
                               "InstanceData",
                               "SendMessageToInstance",
                               "NotifyPositionChanged",
                               "NotifyOrientationChanged",
                               "NotifyValueChanged",
                               "ServerInformation",
                               "SimulationInformation",
                               "OwnershipInformation",
                               "SceneObjectDigests",
                               "WorldTimeSync.Sync"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to pick a packet with. A single byte is enough to go on, with an
    // empty payload stream.
    if (size < 1)
        return 0;
    // Local to the call, so each input starts with newly made services.
    ZylEngine::Core core("ClientPacketFuzz");
    core.addService("LogService", new ZylEngine::Services::LogService());
    auto* messages = new ZylEngine::Services::MessageService();
    core.addService("MessageService", messages);
    core.addService("ClassFactory", new ZylEngine::Services::ClassFactory());
    core.addService("ResourceManager", new ZylEngine::Services::ResourceManager());
    {
        // The inner scope closes before core is destroyed, so the pointers to the library and the
        // service are released while the core's services still exist.
        ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(core, ZylEngine::Tools::ValueMap());
        ZylEngine::Services::ClassFactory::Get().addClass<FuzzScene>("FuzzScene", "RefCounted,ClientSimulationScene");
        ZylEngine::Tools::RefPointer<Serkala::ClientSimulationService> service(new Serkala::ClientSimulationService(core));

        ZylEngine::Tools::ValueMap payload;
        try {
            ZylEngine::Tools::RefPointer<ZylEngine::IO::MemoryStream> stream(
                new ZylEngine::IO::MemoryStream(data + 1, long(size - 1)));
            ZylEngine::Tools::readValueMapFromStream(*stream, payload, false);
        } catch (const ZylEngine::Exception&) {
            // Leaves before anything is broadcast, so no packet goes out with a half-read payload.
            return 0;
        }
        const std::string packet = Packets[data[0] % (sizeof(Packets) / sizeof(Packets[0]))];
        try {
            // An exception here skips both the second broadcast and the frame update.
            messages->broadcastMessage("SimulationServerConnection.OnPacket.ClientSimulation." + packet, payload);
            // The same packet again, then a frame: a second copy of anything it made is handled too.
            messages->broadcastMessage("SimulationServerConnection.OnPacket.ClientSimulation." + packet, payload);
            service->onFrameUpdate(core, 0.016f);
        } catch (const ZylEngine::Exception&) {
        }
    }
    return 0;
}
