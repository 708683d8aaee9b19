// Client packets heard by the server simulation: the first byte picks the packet, the rest is
// its value map in the binary form the connection decodes (objects never created); the pool's
// own keys are added as the pool does. Each handler either acts or logs and drops the packet.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Serkala/GameSimulationLibrary.h"
#include "Serkala/ServerSimulationService.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Exception.h"
#include "ZylEngine/IO/MemoryStream.h"
#include "ZylEngine/Services/ClassFactory.h"
#include "ZylEngine/Services/LogService.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Services/ThreadPool.h"
#include "ZylEngine/Tools/RefPointer.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace {

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

// The first input byte picks an entry modulo the 13 names, so byte 14 means CreateCharacter.
// Inserting or reordering names changes what existing corpus files send; adding one at the end
// also changes the modulus.
const char* const Packets[] = {"GetStatus",
                               "CreateCharacter",
                               "RequestSceneData",
                               "RequestObjectData",
                               "SendMessageToInstance",
                               "AddObjectListeners",
                               "AddObjectSceneListeners",
                               "AddPositionListener",
                               "RemoveObjectListeners",
                               "RemoveObjectSceneListeners",
                               "RemovePositionListener",
                               "RequestSceneObjectDigests",
                               "WorldTimeSync.Sync"};

// One server serves every input, so what a packet changes is still there for the next one. The
// plain pointers are kept beside the core because the target later calls the message service and
// the simulation service directly.
struct Server {
    ZylEngine::Core* core = new ZylEngine::Core("ServerPacketFuzz");
    ZylEngine::Services::MessageService* messages = new ZylEngine::Services::MessageService();
    ZylEngine::Services::ThreadPool* pool = new ZylEngine::Services::ThreadPool(1);
    Serkala::ServerSimulationService* service = nullptr;

    // The order matters: services first, then the game library, then the scene file on disk, then
    // the simulation service, and only then the message that loads the save folder.
    Server()
    {
        Fuzz::quietLog();
        core->addService("LogService", new ZylEngine::Services::LogService());
        core->addService("MessageService", messages);
        core->addService("ClassFactory", new ZylEngine::Services::ClassFactory());
        core->addService("ThreadPool", pool);
        ZylEngine::Tools::RefPointer<Serkala::GameSimulationLibrary> library(new Serkala::GameSimulationLibrary());
        library->initialize(*core, ValueMap());
        // A save folder with one scene; no templates, so characters are refused as unloaded.
        const auto save = Fuzz::tempFolder() / "save";
        Fuzz::writeFile(save / "scenes" / "yastel.scene.json",
                        "{ \"server-class-name\" : \"PagedServerSimulationScene\", \"client-class-name\" : \"C\", "
                        "\"settings\" : { \"page-size\" : 100.0 }, \"geometry\" : { } }");
        service = new Serkala::ServerSimulationService(1);
        core->addService("ServerSimulationService", service);
        service->initialize(*core);
        messages->broadcastMessage("SimulationSerivce.Load", ValueMap{{"save-path", Variant(save.string())}});
        // Announces session "s", the same id that is stamped on every packet below. The two have
        // to stay equal for packets to come from an authorised client.
        messages->broadcastMessage("AuthorizationService.OnClientAuthorized",
                                   ValueMap{{"login-id", Variant("fuzzer")}, {"session-id", Variant("s")}});
        // Pool frames are run until loading is done. The limit of 1000 keeps a load that never
        // completes from hanging the process; the loop then simply ends.
        for (int i = 0; i < 1000 && !service->isLoadComplete(); ++i)
            pool->onFrameStart(*core, 0.001f);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made on the first call, before the size check, so loading happens once and not for each
    // input.
    static Server server;
    if (size < 1)
        return 0;
    ValueMap payload;
    try {
        ZylEngine::IO::MemoryStream stream(data + 1, static_cast<long>(size - 1));
        ZylEngine::Tools::readValueMapFromStream(stream, payload, false);
    } catch (const ZylEngine::Exception&) {
        // Bytes that do not decode end the input here, before a handler sees a half-filled map.
        return 0;
    }
    // As the pool: a packet carrying its reserved keys is dropped, then the three are set.
    if (payload.count("_SESSIONID_") || payload.count("_CLIENTVLAUES_") || payload.count("_PERMISSIONS_"))
        return 0;
    // Set only after the check above, so the values are the ones given here and not the input's.
    payload["_SESSIONID_"] = Variant("s");
    payload["_CLIENTDATA_"] = Variant(ValueMap{{"username", Variant("fuzzer")}, {"sessionid", Variant("s")}});
    payload["_PERMISSIONS_"] = Variant(ZylEngine::Tools::ValueList{Variant("Authorized")});
    const std::string packet = Packets[data[0] % (sizeof(Packets) / sizeof(Packets[0]))];
    // Handlers are found by message name, so the packet name completes the prefix, as in
    // "...OnPacket.ServerSimulation.GetStatus".
    server.messages->broadcastMessage(
        "ClientConnectionPoolService.Permission.Authorized.OnPacket.ServerSimulation." + packet, payload);
    // Runs one short frame after the packet, so that work the service does per frame meets the new
    // state within the same input.
    server.service->onFrameStart(*server.core, 0.001f);
    return 0;
}
