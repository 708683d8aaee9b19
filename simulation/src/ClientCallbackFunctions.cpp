/*
 * Gives client-side simulation code a way to send messages to the server and to test a ray against
 * a scene. Messages go out as broadcasts through the message service, while ray tests go to a
 * scene looked up in the client simulation service.
 */
#include "Serkala/ClientCallbackFunctions.h"

#include "Serkala/ClientSimulationScene.h"
#include "Serkala/ClientSimulationService.h"
#include "Serkala/SimulationObjectInstance.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"

using ZylEngine::Tools::ValueMap;
using ZylEngine::Tools::Variant;

namespace Serkala {

ClientCallbackFunctions::ClientCallbackFunctions(ClientSimulationService& service)
    : mClientSimulationService(&service)
{
}

// The copy uses the same service but starts its own reference count.
ClientCallbackFunctions::ClientCallbackFunctions(const ClientCallbackFunctions& other)
    : ZylEngine::Base::RefCounted(), mClientSimulationService(other.mClientSimulationService)
{
}

ClientCallbackFunctions& ClientCallbackFunctions::operator=(const ClientCallbackFunctions& other)
{
    mClientSimulationService = other.mClientSimulationService;
    return *this;
}

ClientCallbackFunctions::~ClientCallbackFunctions() = default;

// Sends without waiting and reports no result. The caller's values sit in a nested map, so their
// keys cannot clash with "instance-id" or "message-type".
void ClientCallbackFunctions::sendMessageToServer(const SimulationObjectInstance& instance,
                                                  const std::string& messageType, const ValueMap& values)
{
    ValueMap packet;
    packet["instance-id"] = Variant(instance.getInstanceID());
    packet["message-type"] = Variant(messageType);
    packet["values"] = Variant(values);
    auto& messages = dynamic_cast<ZylEngine::Services::MessageService&>(
        *ZylEngine::Core::Get().getService("MessageService"));
    messages.broadcastMessage("SimulationServerConnection.Send.ServerSimulation.SendMessageToInstance", packet);
}

// Does nothing on this side; all arguments are ignored.
void ClientCallbackFunctions::sendMessageToClient(const SimulationObjectInstance&, const std::string&,
                                                  const ValueMap&)
{
}

// Looks the scene up by its fixed name on each call and returns false when there is none, leaving
// a and b untouched.
bool ClientCallbackFunctions::rayIntersect_Temporary(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& a,
                                                     ZylEngine::Math::Vector3& b)
{
    ClientSimulationScene* scene = mClientSimulationService->getSimulationScene("test");
    if (!scene)
        return false;
    // a receives the hit point and b the normal. With false as the last argument, a paged scene
    // returns the first hit it finds, which need not be the closest.
    return scene->intersects(ray, a, b, false);
}

} // namespace Serkala
