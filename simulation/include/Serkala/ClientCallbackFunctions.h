#pragma once

#include <string>

#include "ZylEngine/Base/RefCounted.h"
#include "ZylEngine/Math/Ray.h"
#include "ZylEngine/Math/Vector3.h"
#include "ZylEngine/Tools/ValueMap.h"

namespace Serkala {

class ClientSimulationService;
class SimulationObjectInstance;

/// The facade the client simulation service hands to client-side operations of instances and
/// components. A null facade means no client simulation service is present.
class ClientCallbackFunctions : public ZylEngine::Base::RefCounted {
public:
    explicit ClientCallbackFunctions(ClientSimulationService& service);
    ClientCallbackFunctions(const ClientCallbackFunctions& other);
    ClientCallbackFunctions& operator=(const ClientCallbackFunctions& other);
    ~ClientCallbackFunctions() override;

    ClientSimulationService& getClientSimulationService() const { return *mClientSimulationService; }

    /// Sends the message to the server's copy of the instance (packet "SendMessageToInstance").
    static void sendMessageToServer(const SimulationObjectInstance& instance, const std::string& messageType,
                                    const ZylEngine::Tools::ValueMap& values);
    /// Nothing on the client.
    void sendMessageToClient(const SimulationObjectInstance& instance, const std::string& messageType,
                             const ZylEngine::Tools::ValueMap& values);
    /// First hit of the ray in the scene "test"; false when that scene is not held.
    bool rayIntersect_Temporary(const ZylEngine::Math::Ray& ray, ZylEngine::Math::Vector3& a,
                                ZylEngine::Math::Vector3& b);

private:
    ClientSimulationService* mClientSimulationService;
};

} // namespace Serkala
